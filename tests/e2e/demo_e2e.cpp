// The tarmilo binary watching the demo application (a GTK window with a WebKitGTK web view)
// on a headless desktop. Each test runs in its own desktop session (see tests/CMakeLists.txt).
#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/demo_e2e.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;

// The first zone's (url, titre) of a "zones" line.
std::pair<std::string, std::string> premiereZone(const json& ligne) {
    const json& z = ligne.at("zones").at(0);
    return {z.value("url", ""), z.value("titre", "")};
}

TEST_F(Demo, TrouveeParSonIdentifiantDeBundleAvecSaZoneWeb) {
    Programme app = demo({"--sans-navigation"});
    Processus tarmilo = this->tarmilo();
    json ligne = attendreZone(tarmilo, page("accueil.html"));
    ASSERT_FALSE(ligne.empty());
    EXPECT_EQ(ligne.value("pid", -1), app.pid());
    ASSERT_EQ(ligne["zones"].size(), 1u) << ligne.dump();
    const json& zone = ligne["zones"][0];
    EXPECT_EQ(zone.value("titre", ""), "Accueil — démo tarmilo");
    // Where the web view sits: inside the window, below the panel's row, in a scroll area.
    const std::string chemin = zone.value("chemin", "");
    EXPECT_EQ(chemin.rfind("AXWindow « Démo tarmilo » › ", 0), 0u) << chemin;
    EXPECT_NE(chemin.find("AXScrollArea"), std::string::npos) << chemin;
    EXPECT_GT(ligne["passe"].value("noeuds", 0), 5);
    EXPECT_EQ(ligne["passe"].value("tronque", true), false);
}

// Each page load replaces the web area: the old one is gone, a new pass finds the new one in
// the same tick, and one "zones" line reports each address and each title, the title that the
// contact page changes by script included.
TEST_F(Demo, UneLigneParChangementDePage) {
    Programme app = demo({"--periode-ms", "2500"});
    Processus tarmilo = this->tarmilo();
    attendreZone(tarmilo, page("accueil.html"));
    const auto attendues = tourDesPages();
    for (const auto& attendue : attendues) {
        auto ligne = tarmilo.attendreType("zones", 15s);
        ASSERT_TRUE(ligne) << "no zones line for " << attendue.second;
        ASSERT_EQ((*ligne)["zones"].size(), 1u) << ligne->dump();
        EXPECT_EQ(premiereZone(*ligne), attendue) << ligne->dump();
    }
}

// With a tick every 5 s, at most three ticks fall in 10 s, and a "zones" line is only written
// by a tick: more lines than that, each a page of its own, were brought forward by the pages'
// announcements. Without them, the timer alone writes at most three.
TEST_F(Demo, ChaquePageAnnonceeSansAttendreLeTick) {
    struct Cas {
        std::vector<std::string> options;
        bool avance;  // more lines than ticks of the timer
    };
    for (const Cas& c : {Cas{{}, true}, Cas{{"--sans-evenements"}, false}}) {
        SCOPED_TRACE(c.avance ? "announcements" : "--sans-evenements");
        Programme app = demo({"--periode-ms", "1500"});
        std::vector<std::string> options{"--intervalle", "5000"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Processus tarmilo = this->tarmilo(options);
        attendreZone(tarmilo, page("accueil.html"));
        std::vector<json> lignes;
        tarmilo.attendreType("aucune", 10s, &lignes);
        std::set<std::string> titres;
        size_t zones = 0;
        for (const json& l : lignes) {
            if (l.value("type", "") != "zones" || l["zones"].empty()) continue;
            ++zones;
            titres.insert(premiereZone(l).second);
        }
        if (c.avance) {
            EXPECT_GE(zones, 4u);
            EXPECT_GE(titres.size(), 3u) << "pages of their own";
        } else {
            EXPECT_LE(zones, 3u);
        }
    }
}

TEST_F(Demo, AucuneLigneTantQueRienNeChange) {
    Programme app = demo({"--sans-navigation"});
    Processus tarmilo = this->tarmilo();
    attendreZone(tarmilo, page("accueil.html"));
    // Longer than a pass period: the passes and the readings in it find the same zone.
    std::vector<json> lignes;
    EXPECT_FALSE(tarmilo.attendreType("zones", 8s, &lignes)) << "a zones line while nothing changed";
    for (const json& l : lignes) EXPECT_NE(l.value("type", ""), "erreur") << l.dump();
}

TEST_F(Demo, ApplicationTueeDonneAbsent) {
    Programme app = demo({"--sans-navigation"});
    Processus tarmilo = this->tarmilo();
    attendreZone(tarmilo, page("accueil.html"));
    app.tuer();
    std::vector<json> sautees;
    EXPECT_TRUE(tarmilo.attendreType("absent", 5s, &sautees))
        << "no absent line after " << json(sautees).dump() << "; unread: " << tarmilo.sortieRestante();
    EXPECT_TRUE(tarmilo.encoreEnVieApres(1s));
}

// A frozen application: its requests time out, the pass (or the zone reading) reports it
// without blocking the tool, and watching resumes once it runs again.
TEST_F(Demo, ApplicationGeleePuisReprise) {
    Programme app = demo({"--periode-ms", "2000"});
    Processus tarmilo = this->tarmilo();
    attendreZone(tarmilo, page("accueil.html"));
    app.geler();
    const std::set<std::string> attendus{
        "lecture de l'application : kAXErrorCannotComplete (-25204)",
        "lecture d'une zone web : kAXErrorCannotComplete (-25204)",
        "passe interrompue : Premiere ne répond pas (kAXErrorCannotComplete (-25204) ×5)",
    };
    std::vector<json> sautees;
    // A pass runs at the latest 5 s later; its requests give up after 0.2 s each.
    auto erreur = tarmilo.attendreType("erreur", 12s, &sautees);
    ASSERT_TRUE(erreur) << "no error line while the application is frozen; unread: " << tarmilo.sortieRestante();
    EXPECT_TRUE(attendus.count(erreur->value("message", ""))) << erreur->dump();
    app.reprendre();
    // The pages move on again, and tarmilo reports them.
    auto ligne =
        tarmilo.attendre([](const json& l) { return l.value("type", "") == "zones" && !l["zones"].empty(); }, 20s);
    ASSERT_TRUE(ligne) << "no zones line after the application was continued; unread: " << tarmilo.sortieRestante();
}

// Titles that a page sets by script: quotes, backslashes, control characters, white space
// (which the document's title folds to single spaces), characters beyond the BMP, and a
// 300 000-character title. Each reaches the consumer intact in a valid JSON line.
const std::vector<std::pair<std::string, std::string>> CAS_HOSTILES{
    // (JavaScript string literal, title the consumer receives)
    {R"("guillemets \" et barre \\ oblique")", "guillemets \" et barre \\ oblique"},
    {R"("c\u0001d\u001fe\u007ff\u0008g")",
     "c\x01"
     "d\x1f"
     "e\x7f"
     "f\x08g"},
    {R"("x\ty\nz\r w")", "x y z w"},
    {R"("emoji 🎬 « » — › \u2028 fin")", "emoji 🎬 « » — › \u2028 fin"},
    {R"("L".repeat(300000) + "fin")", std::string(300000, 'L') + "fin"},
};

class DemoHostile : public Demo {
protected:
    void SetUp() override {
        std::string titres;
        for (const auto& [js, attendu] : CAS_HOSTILES) titres += js + ",";
        pages_["accueil.html"] =
            "<!doctype html><html><head><meta "
            "charset=\"utf-8\"><title>départ</title></head><body><p>essai</p><script>\n"
            "var T = [" +
            titres +
            "]; var i = 0;\n"
            "setInterval(function () { document.title = T[i]; i = (i + 1) % T.length; }, 1500);\n"
            "</script></body></html>\n";
        Demo::SetUp();
    }
};

// Reads lines until every title of CAS was seen in a zones line of the page.
std::set<std::string> titresVus(Processus& tarmilo, const std::string& url) {
    std::set<std::string> vus;
    tarmilo.attendre(
        [&](const json& l) {
            if (auto z = zoneDe(l, url)) vus.insert(z->value("titre", ""));
            return std::all_of(CAS_HOSTILES.begin(), CAS_HOSTILES.end(),
                               [&](const auto& c) { return vus.count(c.second) > 0; });
        },
        45s);
    return vus;
}

TEST_F(DemoHostile, TitresEnLignesJsonValides) {
    Programme app = demo({"--sans-navigation"});
    Processus tarmilo = this->tarmilo();
    // The page goes round the titles, one every 1.5 s: each is seen, in a line that lireJson
    // has parsed.
    const std::set<std::string> vus = titresVus(tarmilo, page("accueil.html"));
    for (const auto& [js, attendu] : CAS_HOSTILES)
        EXPECT_TRUE(vus.count(attendu)) << "title of " << js << " not reported as expected";
}

// A consumer that stops reading: tarmilo blocks on its write (a title of 300000 characters does
// not fit in the pipe) and goes on once the consumer reads again, every line whole.
TEST_F(DemoHostile, ConsommateurQuiCesseDeLire) {
    Programme app = demo({"--sans-navigation"});
    Processus tarmilo = this->tarmilo();
    const std::string url = page("accueil.html");
    ASSERT_TRUE(tarmilo.attendre([&](const json& l) { return zoneDe(l, url).has_value(); }, 45s));
    std::this_thread::sleep_for(10s);  // every title goes by, nothing read
    ASSERT_EQ(::kill(tarmilo.pid(), 0), 0) << "tarmilo ended while its consumer was not reading";
    const std::set<std::string> vus = titresVus(tarmilo, url);
    EXPECT_EQ(vus.size(), CAS_HOSTILES.size()) << "titles seen after the pause: " << vus.size();
}

}  // namespace
}  // namespace tarmilo::essai
