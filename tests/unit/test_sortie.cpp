#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "output/erreurs.h"
#include "output/ligne.h"

namespace tarmilo {
namespace {

std::string ligne(const Ligne& l) { return serialiserLigne(l).value_or("<rien>"); }

TEST(EcrireLigne, FormeDeLaLigne) {
    struct Cas {
        std::string valeur;
        std::string attendu;
    };
    const Cas cas[] = {
        {"https://exemple.fr/a/b", R"({"v":"https://exemple.fr/a/b"})"},
        {"a\nb\tc\x1f"
         "d",
         R"({"v":"a\nb\tc\u001fd"})"},
        {"« é » … ›", R"({"v":"« é » … ›"})"},
        {"\"\\", R"({"v":"\"\\"})"},
        {std::string("a\0b", 3), R"({"v":"a\u0000b"})"},
        {"\x7f", "{\"v\":\"\x7f\"}"},
        {"x\xff\xfey", R"({"v":"x��y"})"},
        {"\xc3", R"({"v":"�"})"},
        {"\xed\xa0\x80", R"({"v":"���"})"},
    };
    for (const auto& c : cas) EXPECT_EQ(ligne({{"v", c.valeur}}), c.attendu + "\n") << c.attendu;
}

TEST(EcrireLigne, ValeursDeToutesSortes) {
    Ligne l = {{"type", "t"}, {"i", int64_t{-9007199254740993}}, {"b", false},        {"n", nullptr},
               {"d", 0.5},    {"a", Json::array({1, "x"})},      {"m", {{"k", true}}}};
    std::string s = ligne(l);
    EXPECT_EQ(s, R"({"type":"t","i":-9007199254740993,"b":false,"n":null,"d":0.5,"a":[1,"x"],"m":{"k":true}})"
                 "\n");
}

TEST(EcrireLigne, UnTexteEnormeRestUneLigneEntiere) {
    std::string enorme(3 * 1024 * 1024, 'a');
    enorme[1000] = '\n';
    std::string s = ligne({{"v", enorme}});
    EXPECT_EQ(s.size(), enorme.size() + 1 + 9);
    EXPECT_EQ(s.find('\n'), s.size() - 1);
}

TEST(EcrireLigne, VaAuDescripteurEnEntier) {
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    std::string gros(200000, 'z');  // more than a pipe holds: several writes
    std::string lu;
    std::thread lecteur([&] {
        char b[4096];
        ssize_t n;
        while ((n = read(tube[0], b, sizeof b)) > 0) lu.append(b, static_cast<size_t>(n));
    });
    EXPECT_TRUE(ecrireTout(tube[1], gros));
    close(tube[1]);
    lecteur.join();
    close(tube[0]);
    EXPECT_EQ(lu, gros);
}

TEST(EcrireLigne, EchecDEcritureSignale) {
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    close(tube[0]);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(ecrireTout(tube[1], "x"));
    close(tube[1]);
}

TEST(NomErreur, Table) {
    const std::pair<AXError, std::string> cas[] = {
        {0, "kAXErrorSuccess (0)"},
        {-25200, "kAXErrorFailure (-25200)"},
        {-25202, "kAXErrorInvalidUIElement (-25202)"},
        {-25204, "kAXErrorCannotComplete (-25204)"},
        {-25211, "kAXErrorAPIDisabled (-25211)"},
        {-25212, "kAXErrorNoValue (-25212)"},
        {-25214, "kAXErrorNotEnoughPrecision (-25214)"},
        {-1, "AXError inconnue (-1)"},
        {-25199, "AXError inconnue (-25199)"},
        {-25215, "AXError inconnue (-25215)"},
        {INT32_MIN, "AXError inconnue (-2147483648)"},
        {7, "AXError inconnue (7)"},
    };
    for (const auto& [code, nom] : cas) EXPECT_EQ(nomErreur(code), nom);
}

class SignalerErreur : public ::testing::Test {
protected:
    void SetUp() override {
        installerDestinationLignes([this](std::string_view s) { lignes.emplace_back(s); });
    }
    void TearDown() override { installerDestinationLignes({}); }
    std::vector<std::string> lignes;
};

TEST_F(SignalerErreur, UneFoisParMessageEtParCanal) {
    std::optional<std::string> passe, lecture;
    signalerErreur("A", passe);
    signalerErreur("A", passe);
    signalerErreur("A", lecture);  // channels are independent
    signalerErreur("B", passe);
    signalerErreur("A", passe);  // A, B, A: three lines
    passe.reset();
    signalerErreur("A", passe);  // written again after a reset
    ASSERT_EQ(lignes.size(), 5u);
    EXPECT_EQ(lignes[0], R"({"type":"erreur","message":"A"})"
                         "\n");
    EXPECT_EQ(lignes[2], R"({"type":"erreur","message":"B"})"
                         "\n");
    EXPECT_EQ(passe, "A");
}

}  // namespace
}  // namespace tarmilo
