// The tarmilo binary watching the demo application (AppKit and WKWebView) on the Mac's own
// desktop. Each test has its own copy of the demo's bundle under an identifier of its own
// (e2e/demo_e2e.h). The window listing needs no permission; the other tests need tarmilo to be
// trusted (the accessibility permission) and are skipped, with one line, when its first line
// says it is not.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/demo_e2e.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;
using Horloge = std::chrono::steady_clock;

constexpr const char* SANS_PERMISSION =
    "tarmilo is not trusted here (no accessibility permission): the demo is not watched";

// The window server shows a new window within a few seconds of the application's start.
constexpr Duree FENETRE = 20s;
// The demo changes page every 2.5 s, and the contact page its title 1 s after it loaded: each
// state is reported within this bound of the one before, shorter than the round of the three
// pages (7.5 s), so that a state missed is not found again at the next round.
constexpr Duree PAGE_SUIVANTE = 6s;
// The followed process ends: the next tick (every 500 ms) sees it dead.
constexpr Duree FIN_APPLICATION = 5s;
// Stopped, the demo answers no request, and each waits the messaging timeout (0.2 s). A pass
// runs at the latest 5 s later (its period), and its first request, of the application, gives up
// after that timeout (the zone's reading, each tick, gives up as soon when the application itself
// serves its web view): the error line comes within this bound.
constexpr Duree ERREUR_ARRETEE = 12s;
// That pass, which reads nothing, is said in a "diagnostic" line with its duration: a pass gives
// up after five requests that waited the timeout (1 s); a request left to the system's own
// timeout would wait about 6 s.
constexpr int PASSE_ARRETEE_MAX_MS = 2000;
// Still stopped: more ticks, and the demo is not taken for gone.
constexpr Duree ENCORE_ARRETEE = 3s;
// Continued: the pages move on, and a pass finds the new one.
constexpr Duree REPRISE = 20s;

const std::set<std::string> ERREURS_DE_L_APPLICATION_ARRETEE{
    "lecture de l'application : kAXErrorCannotComplete (-25204)",
    "lecture d'une zone web : kAXErrorCannotComplete (-25204)",
    "passe interrompue : Premiere ne répond pas (kAXErrorCannotComplete (-25204) ×5)",
};

// The first zone's (url, titre) of a "zones" line.
std::pair<std::string, std::string> premiereZone(const json& ligne) {
    const json& z = ligne.at("zones").at(0);
    return {z.value("url", ""), z.value("titre", "")};
}

bool zonesNonVides(const json& l) { return l.value("type", "") == "zones" && !l["zones"].empty(); }

class DemoMac : public Demo {
protected:
    void SetUp() override {
        if (std::string(DEMO_BINAIRE).empty()) GTEST_SKIP() << "this build has no demo application (tarmilo-demo)";
        Demo::SetUp();
    }
    // Whether tarmilo, by its first line, may read other applications. Where the permission was
    // given to the job (TARMILO_CONFIANCE_ATTENDUE, set by .github/accessibilite.sh), it must be.
    static bool confiance(Processus& t) {
        auto etat = t.lireJson(10s);
        EXPECT_TRUE(etat && etat->value("type", "") == "etat") << (etat ? etat->dump() : "no first line");
        const bool confiant = etat && etat->value("confiance", false);
        EXPECT_TRUE(confiant || !std::getenv("TARMILO_CONFIANCE_ATTENDUE"))
            << "the accessibility permission was given to this job, yet tarmilo is not trusted";
        return confiant;
    }
};

// The demo's window is in the window server's list, with its owner, the normal layer and a size,
// in a line that the protocol's schema accepts (every line read is checked against it).
TEST_F(DemoMac, FenetreDansLaListeDesFenetres) {
    Programme app = demo({"--sans-navigation"});
    std::optional<json> fenetre;
    const auto limite = Horloge::now() + FENETRE;
    std::string derniere;
    while (!fenetre && Horloge::now() < limite) {
        Processus liste(binaireTarmilo(), {"fenetres"});
        auto ligne = liste.lireJson(10s);
        ASSERT_TRUE(ligne) << liste.erreur();
        ASSERT_EQ(ligne->value("type", ""), "fenetres") << ligne->dump();
        EXPECT_EQ(liste.attendreFin(10s), kSortie0);
        derniere = ligne->dump();
        // Its window among the normal ones (layer 0): the menu bar it owns while in front is not.
        for (const json& f : (*ligne)["fenetres"])
            if (f.value("pid", -1) == app.pid() && f.value("couche", -1) == 0) fenetre = f;
        if (!fenetre) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(fenetre) << "no window of pid " << app.pid() << " in layer 0 in " << derniere;
    EXPECT_GT(fenetre->value("w", 0), 100) << fenetre->dump();
    EXPECT_GT(fenetre->value("h", 0), 100) << fenetre->dump();
    EXPECT_GT(fenetre->value("alpha", 0.0), 0.0) << fenetre->dump();
}

// The demo found by its bundle identifier, its web view reported with its address and title.
TEST_F(DemoMac, ZoneAvecSonAdresseEtSonTitre) {
    Programme app = demo({"--sans-navigation"});
    Processus t = tarmilo();
    if (!confiance(t)) GTEST_SKIP() << SANS_PERMISSION;
    json ligne = attendreZone(t, page("accueil.html"));
    ASSERT_FALSE(ligne.empty());
    EXPECT_EQ(ligne.value("pid", -1), app.pid());
    ASSERT_EQ(ligne["zones"].size(), 1u) << ligne.dump();
    EXPECT_EQ(ligne["zones"][0].value("titre", ""), "Accueil — démo tarmilo");
    // Where the web view sits: inside the demo's window.
    const std::string chemin = ligne["zones"][0].value("chemin", "");
    EXPECT_EQ(chemin.rfind("AXWindow", 0), 0u) << chemin;
    EXPECT_EQ(ligne["passe"].value("tronque", true), false);
}

// Each page is reported with its address and title, in turn, the title the contact page sets by
// script one second after it loaded included. Lines a page load may give between two (the new
// address with the old title, say) are let pass.
TEST_F(DemoMac, TitreChangeParScript) {
    Programme app = demo({"--periode-ms", "2500"});
    Processus t = tarmilo();
    if (!confiance(t)) GTEST_SKIP() << SANS_PERMISSION;
    attendreZone(t, page("accueil.html"));
    const auto attendues = tourDesPages();
    for (const auto& attendue : attendues) {
        std::vector<json> sautees;
        auto ligne = t.attendre(
            [&](const json& l) {
                return l.value("type", "") == "zones" && l["zones"].size() == 1 && premiereZone(l) == attendue;
            },
            PAGE_SUIVANTE, &sautees);
        ASSERT_TRUE(ligne) << "no zones line for " << attendue.second << " at " << attendue.first << " after "
                           << decrireZones(sautees);
    }
}

// The demo quits: the next tick sees it gone and says "absent"; tarmilo goes on.
TEST_F(DemoMac, ApplicationQuitteeDonneAbsent) {
    Processus t = tarmilo();
    if (!confiance(t)) GTEST_SKIP() << SANS_PERMISSION;
    {
        Programme app = demo({"--sans-navigation"});
        attendreZone(t, page("accueil.html"));
    }  // SIGTERM, and reaped
    std::vector<json> sautees;
    EXPECT_TRUE(t.attendreType("absent", FIN_APPLICATION, &sautees))
        << "no absent line after " << json(sautees).dump() << "; unread: " << t.sortieRestante();
    EXPECT_TRUE(t.encoreEnVieApres(1s));
}

// The demo stopped (SIGSTOP), twice: each time an error line comes within the bound, the pass
// that read nothing took a few timeouts at most, the demo is not taken for gone while it stays
// stopped, and once it is continued watching resumes. The first time, the pass's "diagnostic"
// line tells its duration (later ones, the same outline, are not written again).
TEST_F(DemoMac, ApplicationArreteePuisReprise) {
    Programme app = demo({"--periode-ms", "2000"});
    Processus t = tarmilo();
    if (!confiance(t)) GTEST_SKIP() << SANS_PERMISSION;
    attendreZone(t, page("accueil.html"));
    for (int fois = 1; fois <= 2; ++fois) {
        SCOPED_TRACE("stopped, time " + std::to_string(fois));
        const auto arret = Horloge::now();
        app.geler();
        std::optional<json> erreur, diagnostic;
        std::vector<json> lues;
        t.attendre(
            [&](const json& l) {
                lues.push_back(l);
                if (l.value("type", "") == "erreur" && !erreur) erreur = l;
                if (l.value("type", "") == "diagnostic") diagnostic = l;
                return erreur && (diagnostic || fois > 1);
            },
            ERREUR_ARRETEE);
        const auto attente = std::chrono::duration_cast<Duree>(Horloge::now() - arret);
        std::vector<json> pendant;
        if (erreur) t.attendre([](const json&) { return false; }, ENCORE_ARRETEE, &pendant);
        app.reprendre();
        ASSERT_TRUE(erreur) << "no error line within " << ERREUR_ARRETEE.count() << " ms of the demo stopping; read "
                            << decrireZones(lues) << "unread: " << t.sortieRestante();
        std::cout << "[          ] error line " << attente.count() << " ms after the demo stopped\n";
        EXPECT_TRUE(ERREURS_DE_L_APPLICATION_ARRETEE.count(erreur->value("message", ""))) << erreur->dump();
        if (fois == 1) EXPECT_TRUE(diagnostic) << "no diagnostic line of the pass that read nothing";
        if (diagnostic) EXPECT_LE(diagnostic->value("ms", -1), PASSE_ARRETEE_MAX_MS) << diagnostic->dump();
        for (const json& l : pendant) EXPECT_NE(l.value("type", ""), "absent") << l.dump();
        EXPECT_TRUE(t.encoreEnVieApres(0ms));

        std::vector<json> apres;
        ASSERT_TRUE(t.attendre(zonesNonVides, REPRISE, &apres))
            << "no zones line after the demo was continued; read " << decrireZones(apres)
            << "unread: " << t.sortieRestante();
    }
}

}  // namespace
}  // namespace tarmilo::essai
