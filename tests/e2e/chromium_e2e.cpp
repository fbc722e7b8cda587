// The tarmilo binary watching Debian's Chromium, made into an application bundle on the spot
// (its folder hard-linked), on local pages. Each test runs in its own desktop session.
//
// Besides a title changed by script, the tests follow what users do on pages of realistic size:
// they navigate, reload, and open a tab that is then shown and closed. Chromium replaces the
// document in place without telling its parent's children changed; every page must still be
// reported while it is shown. The test drives these steps: a page moves on only when the test,
// once it saw the page reported, presses the page's key on it. A page thus stays on screen
// however long a loaded machine takes to report it, and each wait is bounded by its own delay.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path CHROMIUM = "/usr/lib/chromium";

// How long Chromium may take to register on the accessibility bus, build its page's tree once a
// client asks for it (it is started without an accessibility switch, as its users start it),
// then be walked.
constexpr auto DEMARRAGE = std::chrono::seconds(60);
// How long the next page may take to be reported once the test first pressed the key that
// leaves the last one: the last page's first paint (Chromium drops the input a page gets before),
// the next page's load and a pass period (a pass comes at least every 5 s), with a margin for a
// loaded machine.
constexpr auto PAGE_SUIVANTE = std::chrono::seconds(30);
// How often the key is pressed again while the page to leave is still shown, a press being
// dropped until the page has painted.
constexpr auto RELANCE = std::chrono::seconds(2);

// The page counts up in its title every 3 s, so that a title change comes whenever Chromium
// is ready, however long it takes to register.
constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Essai 0</title></head>\n"
    "<body><h1>Essai</h1><p>Une page locale.</p><script>\n"
    "var n = 0; setInterval(function () { document.title = 'Essai ' + (++n); }, 3000);\n"
    "</script></body></html>\n";

// A script's handler that runs `action` the first time the key `touche` (a script expression) is
// pressed on the page: the test's signal to move on. Each page has a key of its own and acts once,
// so that the test may press again until the next page is reported: a press that reaches the page
// being left or the next one does nothing more.
std::string surLaTouche(const std::string& touche, const std::string& action) {
    return "var partie = false;\naddEventListener('keydown', function (e) {\n  if (e.key == " + touche +
           " && !partie) { partie = true; " + action + " } });";
}

// Titled "Page N", N set by `compte` (the script's text after "var n = "); `suite` runs when the
// test presses the digit N on it.
std::string pageNumerotee(const std::string& compte, const std::string& suite) {
    return grandePage("var n = " + compte + ";\ndocument.title = 'Page ' + n;\n" + surLaTouche("String(n)", suite));
}

// Debian's Chromium as a bundle of identifier `identifiant` in `dossier`, on `url`, with a fresh
// profile and no accessibility switch: its pages' trees are built once a client asks its
// application element for all its properties at once (Properties.GetAll), as tarmilo's first pass
// does; its role, states, children or each property asked alone leave them unbuilt.
class Navigateur {
public:
    Navigateur(const fs::path& dossier, const std::string& identifiant, const std::string& url)
        : programme_(bundleDe(dossier, "Chromium", CHROMIUM, "chromium", identifiant),
                     {"--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync",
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

// The titles of the windows shown on this test's display, one a line: whether the browser
// showed a page that was not reported, or never got to it.
std::string fenetresMontrees() {
    std::string titres;
    if (FILE* sortie = ::popen("timeout 5 xdotool search --onlyvisible --name . getwindowname %@", "r")) {
        char morceau[256];
        while (std::fgets(morceau, sizeof morceau, sortie)) titres += morceau;
        ::pclose(sortie);
    }
    return titres;
}

// The page the test leaves, by the title of the browser's window that shows it and the key that
// makes it move on.
struct Depart {
    std::string titre;
    std::string touche;
};

// Presses the key of `depart` if the browser's window is titled after that page ("titre -
// Chromium"), once it has the input focus; nothing when the window shows another page. xdotool
// is bounded, as its focus change waits with no end of its own.
void presser(const Depart& depart) {
    const std::string commande = "timeout 5 xdotool search --onlyvisible --name '^" + depart.titre +
                                 " - Chromium$' windowfocus --sync key " + depart.touche + " 2>/dev/null";
    [[maybe_unused]] const int statut = std::system(commande.c_str());
}

// Waits for the "zones" line that reports the page at `url` titled `titre`, kept in `ligne` when
// one is given; a fatal failure when none came within `delai`. When the test leaves a page for it,
// that page's key is pressed at the start and again every RELANCE while it is shown.
void attendrePage(Processus& tarmilo, const std::string& url, const std::string& titre,
                  std::chrono::seconds delai = PAGE_SUIVANTE, json* ligne = nullptr,
                  const std::optional<Depart>& depart = std::nullopt) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    std::vector<json> lues;
    std::optional<json> trouvee;
    for (auto maintenant = std::chrono::steady_clock::now(); !trouvee && maintenant < limite;) {
        if (depart) presser(*depart);
        const auto fin = depart ? std::min(limite, std::chrono::steady_clock::now() + RELANCE) : limite;
        trouvee = tarmilo.attendre([&](const json& l) { return montre(l, url, titre); },
                                   std::chrono::ceil<Duree>(fin - std::chrono::steady_clock::now()), &lues);
        maintenant = std::chrono::steady_clock::now();
        if (!trouvee && !tarmilo.encoreEnVieApres(10ms)) break;  // nothing more will come
    }
    ASSERT_TRUE(trouvee) << titre << " at " << url << " never reported; meanwhile:\n"
                         << decrireZones(lues) << "windows shown:\n"
                         << fenetresMontrees();
    if (ligne) *ligne = *trouvee;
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

    ASSERT_NO_FATAL_FAILURE(attendrePage(tarmilo, url + "?n=0", "Page 0", DEMARRAGE));
    for (int n = 1; n <= 3; ++n) {
        const std::string avant = std::to_string(n - 1);
        ASSERT_NO_FATAL_FAILURE(attendrePage(tarmilo, url + "?n=" + std::to_string(n), "Page " + std::to_string(n),
                                             PAGE_SUIVANTE, nullptr, Depart{"Page " + avant, avant}));
    }
}

TEST_F(Chromium, ChaqueRechargementEstSignale) {
    // The tab's name counts the loads: it outlives a reload. (Chromium may lose what the page wrote
    // in its session storage when the reload comes soon after the write.)
    const std::string url = ecrirePage(
        "page.html", pageNumerotee("Number(window.name || 0); window.name = String(n + 1)", "location.reload();"));
    Navigateur chromium(dossier_.chemin(), identifiant_, url);
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});

    ASSERT_NO_FATAL_FAILURE(attendrePage(tarmilo, url, "Page 0", DEMARRAGE));
    for (int n = 1; n <= 3; ++n) {
        const std::string avant = std::to_string(n - 1);
        ASSERT_NO_FATAL_FAILURE(attendrePage(tarmilo, url, "Page " + std::to_string(n), PAGE_SUIVANTE, nullptr,
                                             Depart{"Page " + avant, avant}));
    }
}

// A page opens a second tab (key "o"), which is then the one shown, and which then closes itself
// (key "f"): the zones follow the document shown, the second tab's, then the first one's again.
TEST_F(Chromium, LOngletMontreEstCeluiSignale) {
    const std::string second =
        ecrirePage("second.html", grandePage("document.title = 'Second onglet';\n" + surLaTouche("'f'", "close();")));
    const std::string premier = ecrirePage("premier.html", grandePage("document.title = 'Premier onglet';\n" +
                                                                      surLaTouche("'o'", "open('" + second + "');")));
    Navigateur chromium(dossier_.chemin(), identifiant_, premier);
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant_});

    ASSERT_NO_FATAL_FAILURE(attendrePage(tarmilo, premier, "Premier onglet", DEMARRAGE));
    json montreLeSecond;
    ASSERT_NO_FATAL_FAILURE(
        attendrePage(tarmilo, second, "Second onglet", PAGE_SUIVANTE, &montreLeSecond, Depart{"Premier onglet", "o"}));
    EXPECT_FALSE(zoneDe(montreLeSecond, premier)) << "the hidden tab is reported: " << montreLeSecond;
    ASSERT_NO_FATAL_FAILURE(
        attendrePage(tarmilo, premier, "Premier onglet", PAGE_SUIVANTE, nullptr, Depart{"Second onglet", "f"}));
}

}  // namespace
}  // namespace tarmilo::essai
