// Recordings read and written in their one format, and the replies built from what a bridge did:
// real D-Bus messages read back as the real connection reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "enregistrement.h"

namespace tarmilo::linux_ {
namespace {

const std::string FAIT_MAIN = std::string(ENREGISTREMENTS) + "/fait-main.json";

TEST(Enregistrement, LitLeFichierFaitMain) {
    const Enregistrement e = lireEnregistrement(FAIT_MAIN);
    EXPECT_EQ(e.nomUnique, ":1.7");
    ASSERT_EQ(e.scenes.size(), 2u);
    EXPECT_EQ(e.scenes[0].nom, "depart");
    ASSERT_EQ(e.scenes[0].evenements.size(), 2u);
    EXPECT_EQ(e.scenes[0].evenements[1].sorte, Sorte::etat);
    EXPECT_DOUBLE_EQ(e.scenes[0].evenements[1].t, 0.02);
    ASSERT_EQ(e.scenes[0].reponses.size(), 5u);
    const CleAppel& extents = e.scenes[0].reponses[3].appel;
    EXPECT_EQ(extents.methode, "GetExtents");
    EXPECT_EQ(extents.arguments, "(uint32 0,)");
    // The key of a call made as the parts make it is the recorded one.
    Appel a{extents.destination, extents.chemin,           extents.interface,
            extents.methode,     g_variant_new("(u)", 0u), "((iiii))"};
    EXPECT_EQ(cleDe(a), extents);
    g_variant_unref(g_variant_ref_sink(a.parametres));
}

// Each recorded outcome replays as the code it was recorded with: the body read in place, the
// error's code from its name (the text of an element gone in GDBus's words supplied), no reply in
// time as no reply.
TEST(Enregistrement, ChaqueIssueRejoueSonCode) {
    const Enregistrement e = lireEnregistrement(FAIT_MAIN);
    const char* types[] = {"(a{sv})", "(a(so))", "(u)", "((iiii))", "(au)"};
    for (size_t i = 0; i < e.scenes[0].reponses.size(); ++i) {
        const ReponseEnregistree& r = e.scenes[0].reponses[i];
        EXPECT_EQ(repondre(r.issue, types[i]).code, r.issue.code) << r.appel.methode;
    }
    const Reponse tout = repondre(e.scenes[0].reponses[0].issue, "(a{sv})");
    EXPECT_STREQ(tout.corps.enfant(0).entree("Name").chaine(), "Demo");
    EXPECT_EQ(tout.corps.enfant(0).entree("ChildCount").i32(), 1);
    const Reponse enfants = repondre(e.scenes[0].reponses[1].issue, "(a(so))");
    std::vector<std::string> chemins;
    enfants.corps.enfant(0).pourChaque([&](const Arg& r) { chemins.push_back(r.membre(1).chaine()); });
    EXPECT_EQ(chemins, std::vector<std::string>{"/org/a11y/atspi/accessible/1"});
}

// A body of another type than the call expects fails, as on the real bus; without an expected
// type any body is accepted; an empty return is a success.
TEST(Enregistrement, UnCorpsDUnAutreTypeEchoue) {
    const Issue role = retour(g_variant_new("(u)", 7u));
    EXPECT_EQ(repondre(role, "(u)").code, kAXErrorSuccess);
    EXPECT_EQ(repondre(role, "(u)").corps.enfant(0).u32(), 7u);
    EXPECT_EQ(repondre(role, "(au)").code, kAXErrorFailure);
    EXPECT_EQ(repondre(role, "(uu)").code, kAXErrorFailure);
    EXPECT_EQ(repondre(role, nullptr).code, kAXErrorSuccess);
    EXPECT_EQ(repondre(retour(nullptr), nullptr).code, kAXErrorSuccess);
    EXPECT_EQ(repondre(retour(nullptr), "(s)").code, kAXErrorFailure);
    EXPECT_EQ(repondre(erreurDBus("org.freedesktop.DBus.Error.UnknownObject", "object /x does not exist"), "(u)").code,
              kAXErrorInvalidUIElement);
}

// Written and read again, a recording is the same: every key kept, every body the same value.
TEST(Enregistrement, EcritPuisRelu) {
    const Json une = jsonDe(lireEnregistrement(FAIT_MAIN));
    const std::string chemin = testing::TempDir() + "enregistrement-relu.json";
    ecrireEnregistrement(enregistrementDe(une), chemin);
    const Json deux = jsonDe(lireEnregistrement(chemin));
    EXPECT_EQ(une, deux);
    std::ifstream f(FAIT_MAIN);
    const Json origine = Json::parse(f);
    EXPECT_EQ(une.at("montre"), origine.at("montre"));
    const Json& r = une.at("scenes").at(0).at("reponses").at(2);
    EXPECT_EQ(r.at("erreur"), "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_FALSE(r.contains("corps"));
    EXPECT_EQ(une.at("scenes").at(0).at("reponses").at(4).at("code"), kAXErrorCannotComplete);
}

TEST(Enregistrement, RefuseCeQuiNEnEstPasUn) {
    const char* faux[] = {
        R"({"format": 2, "application": "x", "scenes": []})",
        R"({"application": "x", "scenes": []})",
        R"({"format": 1, "application": "x", "scenes": [{"nom": "s", "evenements":
            [{"t": 0, "emetteur": ":1.2", "chemin": "/", "sorte": "inconnue"}]}]})",
        R"({"format": 1, "application": "x", "scenes": [{"nom": "s", "reponses":
            [{"destination": ":1.2", "chemin": "/", "interface": "i", "methode": "m", "code": 0, "corps": "(u"}]}]})",
        R"({"format": 1, "application": "x", "scenes": [{"nom": "s", "reponses":
            [{"destination": ":1.2", "chemin": "/", "interface": "i", "methode": "m", "code": 0, "corps": "uint32 1"}]}]})",
        R"({"format": 1, "application": "x", "scenes": [{"nom": "s", "reponses":
            [{"chemin": "/", "interface": "i", "methode": "m", "code": 0}]}]})",
    };
    for (const char* j : faux) EXPECT_THROW(enregistrementDe(Json::parse(j)), std::runtime_error) << j;
    EXPECT_THROW(lireEnregistrement(FAIT_MAIN + ".absent"), std::runtime_error);
}

}  // namespace
}  // namespace tarmilo::linux_
