// scripts/demo as a newcomer runs it, over the build of these tests (--construction): its
// standard output is lines of the protocol and nothing else, what the installers and the build
// say going to standard error with the one line that tells what the demo does. The script
// starts its own headless desktop.
#include <signal.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process/processus.h"
#include "process/schema_lignes.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;

// Installing nothing and building nothing new, the first line comes within seconds; a loaded
// machine gets a minute.
constexpr Duree kPremiereLigne = 60s;

Processus lancerDemo(std::vector<std::string> options) {
    options.insert(options.begin(), {"--construction", CONSTRUCTION});
    return Processus(SCRIPT_DEMO, options);
}

// The lines of its standard error that begin with `debut`.
std::vector<std::string> lignesDErreur(const Processus& p, const std::string& debut) {
    std::vector<std::string> trouvees;
    const std::string& texte = p.erreur();
    for (size_t d = 0, f; d < texte.size(); d = f + 1) {
        f = texte.find('\n', d);
        if (f == std::string::npos) f = texte.size();
        if (texte.compare(d, debut.size(), debut) == 0) trouvees.push_back(texte.substr(d, f - d));
    }
    return trouvees;
}

TEST(ScriptDemo, SaSortieNeTientQueDesLignesDuProtocole) {
    // Three times the dialog opens and closes in 30 s, a loaded machine missing one at most.
    Processus demo = lancerDemo({"--duree", "30"});
    std::vector<json> lignes;
    for (Duree delai = kPremiereLigne;; delai = 30s) {
        auto texte = demo.lireLigne(delai);
        if (!texte) break;
        verifierLigne(*texte);  // a line that is not one of the protocol fails here
        lignes.push_back(json::parse(*texte, nullptr, false));
    }
    auto fin = demo.attendreFin(30s);
    EXPECT_EQ(fin, kSortie0) << (fin ? decrire(*fin) : "still running") << "\n" << demo.erreur();
    EXPECT_EQ(demo.sortieRestante(), "");
    ASSERT_FALSE(lignes.empty()) << demo.erreur();
    EXPECT_EQ(lignes[0], (json{{"type", "etat"}, {"confiance", true}, {"version", "1"}}));

    // What the demo says it does: its pages in turn, a dialog over the bar then gone.
    std::set<std::string> adresses;
    std::vector<bool> occultations;
    for (const json& l : lignes) {
        if (l["type"] == "zones")
            for (const json& z : l["zones"]) adresses.insert(z.value("url", ""));
        if (l["type"] == "panneau" && l.value("present", false)) occultations.push_back(l.value("occulte", false));
    }
    EXPECT_GE(adresses.size(), 2u);
    std::string suite;  // the bar's states in order, for the failure's message
    for (bool o : occultations) suite += o ? "C" : "d";
    ASSERT_FALSE(occultations.empty()) << demo.erreur();
    EXPECT_EQ(occultations.front(), false) << suite;
    auto couverte = std::find(occultations.begin(), occultations.end(), true);
    EXPECT_NE(couverte, occultations.end()) << suite;
    EXPECT_NE(std::find(couverte, occultations.end(), false), occultations.end()) << suite;

    const auto annonce = lignesDErreur(demo, "demo: in a headless desktop");
    ASSERT_EQ(annonce.size(), 1u) << demo.erreur();
    EXPECT_NE(annonce[0].find("(for 30 s)"), std::string::npos) << annonce[0];
    EXPECT_EQ(demo.erreur().find("Ctrl-C"), std::string::npos) << demo.erreur();
}

// Without --duree the demo runs until Ctrl-C, and says so.
TEST(ScriptDemo, SansDureeJusquACtrlC) {
    Processus demo = lancerDemo({});
    auto premiere = demo.lireJson(kPremiereLigne);
    ASSERT_TRUE(premiere) << demo.erreur();
    EXPECT_EQ((*premiere)["type"], "etat");
    const auto annonce = lignesDErreur(demo, "demo: in a headless desktop");
    ASSERT_EQ(annonce.size(), 1u) << demo.erreur();
    EXPECT_NE(annonce[0].find("(Ctrl-C to stop)"), std::string::npos) << annonce[0];
    demo.signaler(SIGINT);
    EXPECT_TRUE(demo.attendreFin(30s));
}

}  // namespace
}  // namespace tarmilo::essai
