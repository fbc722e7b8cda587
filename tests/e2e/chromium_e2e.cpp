// The tarmilo binary watching Debian's Chromium, made into an application bundle on the spot
// (its folder hard-linked), on local pages. Each test runs in its own desktop session.
//
// Besides a title changed by script, the tests follow what users do on pages of realistic size:
// they navigate, reload, and open a tab that is then shown and closed. Chromium replaces the
// document in place without telling its parent's children changed; every page must still be
// reported while it is shown.
#include <string>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path CHROMIUM = "/usr/lib/chromium";

// How long Chromium may take to register on the accessibility bus, then be walked.
constexpr auto DEMARRAGE = std::chrono::seconds(60);
// How long the next page may take to be reported once the last one was: what remains of the last
// page's time on screen (20 s for the first page, 10 s for the others), its load, and a pass
// period (a pass comes at least every 5 s), with a margin for a loaded machine.
constexpr auto PAGE_SUIVANTE = std::chrono::seconds(40);

// The page counts up in its title every 3 s, so that a title change comes whenever Chromium
// is ready, however long it takes to register.
constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Essai 0</title></head>\n"
    "<body><h1>Essai</h1><p>Une page locale.</p><script>\n"
    "var n = 0; setInterval(function () { document.title = 'Essai ' + (++n); }, 3000);\n"
    "</script></body></html>\n";

// Titled "Page N", N set by `compte` (the script's text after "var n = "); once loaded, `suite`
// runs, 20 s later for the first page (Chromium registers on the bus meanwhile) and 10 s later for
// the others.
std::string pageNumerotee(const std::string& compte, const std::string& suite) {
    return grandePage("var n = " + compte + ";\ndocument.title = 'Page ' + n;\n" +
                      "addEventListener('load', function () { setTimeout(function () { " + suite +
                      " }, n == 0 ? 20000 : 10000); });");
}

// Debian's Chromium as a bundle of identifier `identifiant` in `dossier`, on `url`, with a fresh
// profile and its accessibility on.
class Navigateur {
public:
    Navigateur(const fs::path& dossier, const std::string& identifiant, const std::string& url)
        : programme_(bundleDe(dossier, "Chromium", CHROMIUM, "chromium", identifiant),
                     {"--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync", "--force-renderer-accessibility",
                      // A tab opened by a page's script, as a click would open it.
                      "--disable-popup-blocking", "--user-data-dir=" + (dossier / "profil").string(), url},
                     dossier / "chromium.log") {}
    pid_t pid() const { return programme_.pid(); }

private:
    Programme programme_;
};

// A zone of a "zones" line at `url` titled `titre`.
bool montre(const json& ligne, const std::string& url, const std::string& titre) {
    auto zone = zoneDe(ligne, url);
    return zone && zone->value("titre", "") == titre;
}

// Waits for the "zones" line that reports the page at `url` titled `titre`; an empty line when
// none came.
json attendrePage(Processus& tarmilo, const std::string& url, const std::string& titre,
                  std::chrono::seconds delai = PAGE_SUIVANTE) {
    std::vector<json> lues;
    auto ligne = tarmilo.attendre([&](const json& l) { return montre(l, url, titre); }, delai, &lues);
    if (!ligne) {
        std::string zones;
        for (const json& l : lues)
            if (l.value("type", "") != "zones" || !l.contains("zones"))
                zones += l.dump() + "\n";
            else
                for (const json& z : l["zones"]) zones += z.value("titre", "") + " | " + z.value("url", "") + "\n";
        ADD_FAILURE() << titre << " at " << url << " never reported; meanwhile:\n" << zones;
    }
    return ligne.value_or(json::object());
}

class Chromium : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(CHROMIUM / "chromium")) GTEST_SKIP() << "Chromium is not installed";
    }
    std::string ecrirePage(const std::string& nom, const std::string& contenu) {
        ecrireFichier(dossier_.chemin() / nom, contenu);
        return adresseFichier(dossier_.chemin() / nom);
    }

    DossierTemporaire dossier_;
    const std::string identifiant_ = identifiantUnique("chromium");
};

TEST_F(Chromium, ZoneWebTrouveeEtChangementDeTitre) {
    const std::string url = ecrirePage("page.html", PAGE);
    Navigateur chromium(dossier_.chemin(), identifiant_, url);
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});

    auto ligne = tarmilo.attendre([&](const json& l) { return zoneDe(l, url).has_value(); }, DEMARRAGE);
    ASSERT_TRUE(ligne) << "no zone at " << url << "; unread: " << tarmilo.sortieRestante();
    EXPECT_EQ(ligne->value("pid", -1), chromium.pid());  // the browser process, the lowest pid
    const std::string titre = zoneDe(*ligne, url)->value("titre", "");
    EXPECT_EQ(titre.rfind("Essai ", 0), 0u) << titre;

    // The next title is reported at the same address, in a line of its own.
    auto suivante = tarmilo.attendre([&](const json& l) { return zoneDe(l, url).has_value(); }, 15s);
    ASSERT_TRUE(suivante) << "no title change reported; unread: " << tarmilo.sortieRestante();
    const std::string nouveau = zoneDe(*suivante, url)->value("titre", "");
    EXPECT_EQ(nouveau.rfind("Essai ", 0), 0u) << nouveau;
    EXPECT_NE(nouveau, titre);
}

// tarmilo runs before the browser, which then goes from page to page: each page, at its own
// address, is reported while it is shown.
TEST_F(Chromium, ChaquePageDUneNavigationEstSignalee) {
    // The page's number is in its address.
    const std::string url = ecrirePage(
        "page.html",
        pageNumerotee("Number(location.search.slice(3))", "location.href = location.pathname + '?n=' + (n + 1);"));
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});
    ASSERT_TRUE(tarmilo.attendreType("absent", 10s)) << tarmilo.sortieRestante();
    Navigateur chromium(dossier_.chemin(), identifiant_, url + "?n=0");

    attendrePage(tarmilo, url + "?n=0", "Page 0", DEMARRAGE);
    for (int n = 1; n <= 3; ++n) attendrePage(tarmilo, url + "?n=" + std::to_string(n), "Page " + std::to_string(n));
}

TEST_F(Chromium, ChaqueRechargementEstSignale) {
    // The tab's session storage counts the loads.
    const std::string url = ecrirePage(
        "page.html", pageNumerotee("Number(sessionStorage.n || 0); sessionStorage.n = n + 1", "location.reload();"));
    Navigateur chromium(dossier_.chemin(), identifiant_, url);
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});

    attendrePage(tarmilo, url, "Page 0", DEMARRAGE);
    for (int n = 1; n <= 3; ++n) attendrePage(tarmilo, url, "Page " + std::to_string(n));
}

// A page opens a second tab, which is then the one shown, and which closes itself 10 s later:
// the zones follow the document shown, the second tab's, then the first one's again.
TEST_F(Chromium, LOngletMontreEstCeluiSignale) {
    const std::string second =
        ecrirePage("second.html", grandePage("document.title = 'Second onglet';\n"
                                             "addEventListener('load', function () { setTimeout(close, 10000); });"));
    const std::string premier =
        ecrirePage("premier.html", grandePage("document.title = 'Premier onglet';\n"
                                              "addEventListener('load', function () { setTimeout(function () { open('" +
                                              second + "'); }, 20000); });"));
    Navigateur chromium(dossier_.chemin(), identifiant_, premier);
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});

    attendrePage(tarmilo, premier, "Premier onglet", DEMARRAGE);
    const json montreLeSecond = attendrePage(tarmilo, second, "Second onglet");
    EXPECT_FALSE(zoneDe(montreLeSecond, premier)) << "the hidden tab is reported: " << montreLeSecond;
    attendrePage(tarmilo, premier, "Premier onglet");
}

}  // namespace
}  // namespace tarmilo::essai
