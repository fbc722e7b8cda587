// The tarmilo binary and its fall-back probes against a real GTK window whose web view lies
// deeper than a full walk goes (tests/e2e/fixtures/sondes_fixture.c): the web zone is found
// through the focused element or through the points below the panel's bar. Each test runs in
// its own desktop session (see tests/CMakeLists.txt).
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fixture registers in a second or two, its page loads, and the first pass runs at once.
constexpr Duree ARRIVEE = 30s;

constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page des sondes</title></head>\n"
    "<body><h1>Sondes</h1><p>Un paragraphe sous la barre.</p>\n"
    "<p><input id=\"champ\" type=\"text\" value=\"écrire ici\"></p>\n"
    "<div style=\"height: 2000px\"></div></body></html>\n";

bool commencePar(const std::string& texte, const std::string& debut) { return texte.rfind(debut, 0) == 0; }

// An "info" line whose message begins with `debut`.
auto infoCommencantPar(const std::string& debut) {
    return
        [debut](const json& l) { return l.value("type", "") == "info" && commencePar(l.value("message", ""), debut); };
}

// Each test watches its own bundle of the fixture, under an identifier of its own.
class Sondes : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path app = dossier_.chemin() / "Sondes.app";
        executable_ = app / "Contents" / "MacOS" / "sondes_fixture";
        fs::create_directories(executable_.parent_path());
        std::error_code erreur;
        fs::create_hard_link(SONDES_FIXTURE, executable_, erreur);
        if (erreur) fs::copy_file(SONDES_FIXTURE, executable_);
        ecrireInfoPlist(app, identifiant_, "sondes_fixture");
        page_ = app / "Contents" / "Resources" / "sondes.html";
        ecrireFichier(page_, PAGE);
    }
    Programme fixture(std::vector<std::string> args) {
        args.insert(args.begin(), {"--page", page_.string()});
        return Programme(executable_, args, dossier_.chemin() / "fixture.log");
    }
    Processus tarmilo(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--bundle", identifiant_});
        return lancerTarmilo(options);
    }
    std::string url() const { return adresseFichier(page_); }
    // Waits until the fixture says its window is shown and its page loaded and focused.
    void attendrePret() const {
        for (int i = 0; i < 600; ++i) {
            std::ifstream journal(dossier_.chemin() / "fixture.log");
            std::string ligne;
            while (std::getline(journal, ligne))
                if (ligne == "pret") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the fixture never said it was ready";
    }
    // The first "zones" line holding the page's zone.
    json attendreZone(Processus& t, std::vector<json>* sautees = nullptr) {
        auto ligne = t.attendre([&](const json& l) { return zoneDe(l, url()).has_value(); }, ARRIVEE, sautees);
        EXPECT_TRUE(ligne) << "no zone at " << url() << "; unread: " << t.sortieRestante();
        return ligne ? *zoneDe(*ligne, url()) : json::object();
    }

    DossierTemporaire dossier_;
    const std::string identifiant_ = identifiantUnique("sondes");
    fs::path executable_, page_;
};

// The focus is in the page's text field: the focus probe climbs from it to the web area and
// the zone is reported with the path of that climb. tarmilo starts once the page has the focus:
// sooner, while the focus is still on the bar, the point probe may find the zone first.
TEST_F(Sondes, FocusDansLaPageDonneLaZone) {
    Programme app = fixture({"--focus", "page"});
    ASSERT_NO_FATAL_FAILURE(attendrePret());
    Processus t = tarmilo();
    std::vector<json> avant;
    auto info = t.attendre(infoCommencantPar("test de focus — focus : zone web trouvée — AXWebArea"), ARRIVEE, &avant);
    ASSERT_TRUE(info) << "no focus line with a web zone after " << json(avant).dump()
                      << "; unread: " << t.sortieRestante();
    // The climb started on the field (the path's last role).
    const std::string message = info->value("message", "");
    EXPECT_NE(message.find(" › AXTextField"), std::string::npos) << message;
    json zone = attendreZone(t);
    const std::string chemin = zone.value("chemin", "");
    EXPECT_TRUE(commencePar(chemin, "élément au focus › AXWebArea")) << chemin;
    EXPECT_EQ(zone.value("titre", ""), "Page des sondes");
}

// The focus is on the bar's entry and the panel is not followed: the point probe finds the
// web view below the bar.
TEST_F(Sondes, FocusHorsDeLaPageLaPositionTrouveLaZone) {
    Programme app = fixture({"--focus", "barre"});
    Processus t = tarmilo();
    std::vector<json> avant;
    // Until the fixture answers, the focus probe reports no element; then the entry.
    auto focus = t.attendre(infoCommencantPar("test de focus — focus : AXTextField « "), ARRIVEE, &avant);
    ASSERT_TRUE(focus) << "no focus line on the entry after " << json(avant).dump()
                       << "; unread: " << t.sortieRestante();
    const std::string messageFocus = focus->value("message", "");
    EXPECT_NE(messageFocus.find(" », aucun AXWebArea parmi ses parents"), std::string::npos) << messageFocus;

    auto point = t.attendre(infoCommencantPar("test de position — point ("), ARRIVEE, &avant);
    ASSERT_TRUE(point) << "no point line after " << json(avant).dump() << "; unread: " << t.sortieRestante();
    EXPECT_NE(point->value("message", "").find(") : zone web trouvée — AXWebArea"), std::string::npos) << point->dump();
    json zone = attendreZone(t);
    const std::string chemin = zone.value("chemin", "");
    EXPECT_TRUE(commencePar(chemin, "sous le panneau (")) << chemin;
    EXPECT_NE(chemin.find(") › AXWebArea"), std::string::npos) << chemin;
}

// Nothing below the bar, diagnostic option on: the scan reports every point it hit, each with
// the lineage of the element there read through the real accessibility bus.
TEST_F(Sondes, RienSousLaBarreAvecLignees) {
    Programme app = Programme(executable_, {"--sans-vue"}, dossier_.chemin() / "fixture.log");
    Processus t = tarmilo({"--inspecter"});
    std::vector<json> avant;
    auto info = t.attendre(infoCommencantPar("test de position — aucune zone web entre y="), ARRIVEE, &avant);
    ASSERT_TRUE(info) << "no point line after " << json(avant).dump() << "; unread: " << t.sortieRestante();
    const std::string message = info->value("message", "");
    const auto touche = message.find(" ; touché : ");
    ASSERT_NE(touche, std::string::npos) << message;
    // Each hit below the bar is an element of the window: a role, its label, and its lineage,
    // whose first level shows the element's geometry as a point and a size.
    const std::string entrees = message.substr(touche);
    EXPECT_NE(entrees.find(
                  ":AXStaticText« Rien sous la barre » niveau 0 {Role=« AXStaticText » Title=« Rien sous la barre »"),
              std::string::npos)
        << message;
    EXPECT_NE(entrees.find(" niveau 0 {Role=« "), std::string::npos) << message;
    EXPECT_NE(entrees.find(" ← niveau 1 {Role=« "), std::string::npos) << message;
    EXPECT_TRUE(std::regex_search(entrees, std::regex(" Position=\\(-?[0-9]+,-?[0-9]+\\) Size=[0-9]+×[0-9]+[ }]")))
        << message;
    EXPECT_EQ(entrees.find("Children="), std::string::npos) << message;  // excluded names
    EXPECT_EQ(entrees.find("Parent="), std::string::npos) << message;
    for (const json& l : avant) EXPECT_FALSE(zoneDe(l, url())) << l.dump();
}

}  // namespace
}  // namespace tarmilo::essai
