// Short chaos runs from fixed seeds, and the line checks they rest on.
#include <gtest/gtest.h>

#include "chaos/chaos.h"

namespace tarmilo::chaos {
namespace {

// An episode has at most 2000 ticks, so a complete run has at least ten and compares memory at
// least nine times.
constexpr uint64_t TICKS = 20000;

class Chaos : public ::testing::TestWithParam<uint64_t> {};

TEST_P(Chaos, AucuneFaute) {
    // Not const, because the loop below uses the map's operator[], which yields 0 for a type that
    // was not written.
    Bilan bilan = courir(GetParam(), TICKS);
    // Stops the test here, since the later expectations mean little for a run cut short; the
    // message carries the seed needed to replay it.
    ASSERT_FALSE(bilan.faute) << resume(bilan);
    EXPECT_EQ(bilan.ticks, TICKS);
    // The run went through every kind of report watching writes.
    for (const char* type : {"etat", "absent", "info", "erreur", "zones", "diagnostic", "panneau"})
        EXPECT_GT(bilan.lignes[type], 0u) << type << "\n" << resume(bilan);
}

// A seed added here must also produce all seven line types within TICKS, not just run without a
// fault.
INSTANTIATE_TEST_SUITE_P(Graines, Chaos, ::testing::Values(1, 2, 3));

// State and settings are global, so the second run with seed 42 also shows that the first left
// nothing behind that changes the figures. With 400 ticks and episodes of at least 200, a run has
// one or two episodes.
TEST(ChaosCourse, LaMemeGraineRefaitLaMemeCourse) {
    const Bilan a = courir(42, 400), b = courir(42, 400), c = courir(43, 400);
    EXPECT_EQ(a.lignes, b.lignes);
    EXPECT_EQ(a.requetesMax, b.requetesMax);
    EXPECT_EQ(a.episodes, b.episodes);
    // Holds for these two seeds; nothing in the code forbids two seeds from giving equal counts.
    EXPECT_NE(a.lignes, c.lignes) << "another seed, another run";
}

// The sample lines have no line feed: premiereFaute() adds it.
const std::string ETAT_VRAI = R"({"type":"etat","confiance":true,"version":"1"})";
const std::string ETAT_FAUX = R"({"type":"etat","confiance":false,"version":"1"})";
// Its opening words are what oublierSelon() recognises as an adoption.
const std::string ADOPTION = R"({"type":"info","message":"interface enrichie : …"})";
const std::string ZONES = R"({"type":"zones","pid":100,"zones":[{"titre":"T","url":"u","chemin":"a"}],)"
                          R"("passe":{"noeuds":4,"ms":0,"tronque":false}})";
// The same address and title elsewhere, from another pass and another process.
const std::string ZONES_AILLEURS = R"({"type":"zones","pid":101,"zones":[{"titre":"T","url":"u","chemin":"b"}],)"
                                   R"("passe":{"noeuds":9,"ms":3,"tronque":false}})";
const std::string DIAGNOSTIC = R"({"type":"diagnostic","noeuds":3,"ms":0,"tronque":false,"fenetres":1,)"
                               R"("arbre":[{"niv":1,"role":"AXWindow","libelle":"W","enfants":2}]})";
// The same picture at another level, in another time: the same as far as change goes.
const std::string DIAGNOSTIC_PAREIL = R"({"type":"diagnostic","noeuds":3,"ms":7,"tronque":true,"fenetres":0,)"
                                      R"("arbre":[{"niv":2,"role":"AXWindow","libelle":"W","enfants":2}]})";
const std::string PANNEAU = R"({"type":"panneau","present":false,"premierPlan":false,"occulte":false,)"
                            R"("barre":null,"fenetre":null,"pid":null})";
// The delimiter j is needed because the message ends in a parenthesis followed by a quote, which
// would close a plain raw string.
const std::string FOCUS = R"j({"type":"info","message":"test de focus — focus : aucun élément (x)"})j";
const std::string POSITION = R"({"type":"info","message":"test de position — sans ancre"})";

// The first fault the lines give, by the number of the line (from 1), or 0 when none.
size_t premiereFaute(const std::vector<std::string>& lignes) {
    // A new checker for each call, so no expectation depends on the lines of another.
    ControleLignes controle;
    for (size_t i = 0; i < lignes.size(); ++i)
        if (controle.lire(lignes[i] + "\n")) return i + 1;
    return 0;
}

TEST(ControleLignes, LaPremiereLigneEstEtat) {
    EXPECT_EQ(premiereFaute({ETAT_FAUX, ETAT_VRAI, ZONES}), 0u);
    EXPECT_EQ(premiereFaute({ZONES, ETAT_VRAI}), 1u);
}

TEST(ControleLignes, LigneHorsDuSchemaOuSansSautDeLigne) {
    EXPECT_EQ(premiereFaute({ETAT_VRAI, R"({"type":"zones","pid":100})"}), 2u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, R"({"type":"panneau","present":"oui"})"}), 2u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, "pas du JSON"}), 2u);
    ControleLignes controle;
    // Calls lire() directly because premiereFaute() would add the missing line feed; a true result
    // means a fault.
    EXPECT_TRUE(controle.lire(ETAT_VRAI));
}

TEST(ControleLignes, UneLigneDeChangementNeRepetePasLaPrecedente) {
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ETAT_VRAI}), 2u);
    // The zones in between do not reset the panel's memory.
    EXPECT_EQ(premiereFaute({ETAT_VRAI, PANNEAU, ZONES, PANNEAU}), 4u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, FOCUS, POSITION, FOCUS}), 4u) << "each probe has its own memory";
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ZONES, ZONES_AILLEURS}), 3u) << "zones compare by address and title";
    EXPECT_EQ(premiereFaute({ETAT_VRAI, DIAGNOSTIC, DIAGNOSTIC_PAREIL}), 3u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, R"({"type":"absent"})", R"({"type":"absent"})"}), 3u);
}

TEST(ControleLignes, CeQueTarmiloOublieSeRepetePermis) {
    // Without the adoption the last line would be a repeat, as the test above shows for the same
    // two samples.
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ZONES, ADOPTION, ZONES_AILLEURS}), 0u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ZONES, ETAT_FAUX, ETAT_VRAI, ZONES}), 0u) << "trust regained";
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ZONES, ETAT_FAUX, ZONES}), 4u) << "trust lost forgets nothing";
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ZONES, R"({"type":"absent"})", ZONES}), 0u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, DIAGNOSTIC, ADOPTION, DIAGNOSTIC}), 0u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, DIAGNOSTIC, ETAT_FAUX, ETAT_VRAI, DIAGNOSTIC}), 5u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, R"({"type":"absent"})", ADOPTION, R"({"type":"absent"})"}), 0u);
    EXPECT_EQ(premiereFaute({ETAT_VRAI, ADOPTION, ADOPTION}), 0u) << "each adoption says so";
}

}  // namespace
}  // namespace tarmilo::chaos
