// The tarmilo binary watching browsers of other toolkits, as Debian ships them, each made into
// an application bundle on the spot with a fresh profile, on local pages of realistic size; each
// test in its own desktop session:
//  - Falkon (Qt 5 and QtWebEngine): Qt's bridge does not answer every call other bridges do,
//    and must stay alive while it is watched; every tab's document says it is shown, the
//    widgets holding a background tab's do not;
//  - Epiphany (GTK 3 and WebKitGTK): each tab's page lives in a web process, embedded behind a
//    socket some time after the tab appears, without a word to the listeners;
//  - Firefox ESR: background tabs and a preloaded new tab stay in the tree, not shown.
// What tarmilo reports is the page shown, and that page alone.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How long a browser may take to register on the accessibility bus and show its first page, and
// a page the next one once the last was reported (its time on screen, its load, a pass period,
// with a margin for a loaded machine).
constexpr auto DEMARRAGE = std::chrono::seconds(60);
constexpr auto PAGE_SUIVANTE = std::chrono::seconds(30);

// The only zone of a "zones" line, as (url, titre); none for another line or another number of
// zones.
std::optional<std::pair<std::string, std::string>> seuleZone(const json& ligne) {
    if (ligne.value("type", "") != "zones" || !ligne.contains("zones") || ligne["zones"].size() != 1)
        return std::nullopt;
    const json& z = ligne["zones"][0];
    return std::make_pair(z.value("url", ""), z.value("titre", ""));
}

class Navigateurs : public ::testing::Test {
protected:
    std::string ecrirePage(const std::string& nom, const std::string& contenu) {
        ecrireFichier(dossier_.chemin() / nom, contenu);
        return adresseFichier(dossier_.chemin() / nom);
    }
    // Waits for the "zones" line whose only zone is titled `titre` (at `url` unless none is
    // given); every "zones" line read meanwhile is kept in `lues`.
    void attendreSeule(const std::string& titre, const std::optional<std::string>& url,
                       std::chrono::seconds delai = PAGE_SUIVANTE) {
        std::vector<json> passees;
        auto ligne = tarmilo_->attendre(
            [&](const json& l) {
                auto z = seuleZone(l);
                return z && z->second == titre && (!url || z->first == *url);
            },
            delai, &passees);
        lues_.insert(lues_.end(), passees.begin(), passees.end());
        if (ligne) lues_.push_back(*ligne);
        ASSERT_TRUE(ligne) << "« " << titre << " » never reported alone; meanwhile:\n" << decrireZones(passees);
    }
    // Falkon as a user of accessibility runs it: QtWebEngine 5.15 builds its pages' trees on Linux
    // only when its application's environment asks for it (nothing a client sets wakes it), its
    // renderers unsandboxed as root needs it here, with a fresh profile of its own.
    void preparerFalkon() {
        ::setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
        ::setenv("HOME", dossier_.chemin().c_str(), 1);
    }
    // Runs an xdotool command line on this test's display.
    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
    }

    DossierTemporaire dossier_;
    const std::string identifiant_ = identifiantUnique("navigateur");
    std::optional<Processus> tarmilo_;
    std::vector<json> lues_;
};

// A minute of navigations in Falkon: each page's title is reported (Qt's document gives no
// address) and the browser is alive at the end. Qt's bridge has no Properties.GetAll and may
// crash on it.
TEST_F(Navigateurs, FalkonUneMinuteDeNavigations) {
    if (!fs::exists("/usr/bin/falkon")) GTEST_SKIP() << "Falkon is not installed";
    preparerFalkon();
    const std::string url =
        ecrirePage("page.html",
                   grandePage("var n = Number(location.search.slice(3));\ndocument.title = 'Page ' + n;\n"
                              "addEventListener('load', function () { setTimeout(function () {\n"
                              "  location.href = location.pathname + '?n=' + (n + 1); }, n == 0 ? 15000 : 4000); });"));
    tarmilo_.emplace(binaireTarmilo(), std::vector<std::string>{"--bundle", identifiant_});
    Programme falkon(bundleDe(dossier_.chemin(), "Falkon", "/usr/bin/falkon", "falkon", identifiant_),
                     {"--no-remote", url + "?n=0"}, dossier_.chemin() / "falkon.log");

    ASSERT_NO_FATAL_FAILURE(attendreSeule("Page 0", std::nullopt, DEMARRAGE));
    for (int n = 1; n <= 11; ++n) ASSERT_NO_FATAL_FAILURE(attendreSeule("Page " + std::to_string(n), std::nullopt));
    EXPECT_TRUE(falkon.vivant()) << "Falkon ended while it was watched";
}

// Falkon opens a second tab from the command line (another falkon hands it the address, as a
// desktop's link does), then a third as a user does (Ctrl+T, an address typed); the user goes
// back to the first tab, then to the last, and closes the tabs one by one: the zones follow the
// page shown, each alone, never two at once. Falkon's own "Speed Dial" page opens with the second
// tab, in a tab of its own. Qt leaves every tab's document saying it is shown: only the widgets
// holding a background tab's say they are not, and Qt tells no child added to or removed from
// the widget stacking the tabs.
TEST_F(Navigateurs, FalkonDesOngletsOuvertsMontresPuisFermes) {
    if (!fs::exists("/usr/bin/falkon")) GTEST_SKIP() << "Falkon is not installed";
    preparerFalkon();
    const std::string premier = ecrirePage("premier.html", grandePage("document.title = 'Premier onglet';"));
    const std::string second = ecrirePage("second.html", grandePage("document.title = 'Second onglet';"));
    const std::string troisieme = ecrirePage("troisieme.html", grandePage("document.title = 'Troisième onglet';"));
    tarmilo_.emplace(binaireTarmilo(), std::vector<std::string>{"--bundle", identifiant_});
    Programme falkon(bundleDe(dossier_.chemin(), "Falkon", "/usr/bin/falkon", "falkon", identifiant_),
                     {"--profile", "essai", premier}, dossier_.chemin() / "falkon.log");

    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", std::nullopt, DEMARRAGE));
    const std::string nouvelOnglet = "/usr/bin/falkon --profile essai --new-tab '" + second + "' >>'" +
                                     (dossier_.chemin() / "falkon-onglet.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(nouvelOnglet.c_str()), 0) << nouvelOnglet;
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(
        xdotool("search --sync --onlyvisible --name 'Second onglet' windowfocus --sync key ctrl+t"));
    // The address bar is focused again once the new tab's page is up, whose load may take it.
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Speed Dial", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+l sleep 0.5 type --delay 5 '" + troisieme + "'"));
    ASSERT_NO_FATAL_FAILURE(xdotool("sleep 0.5 key Return"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Troisième onglet", std::nullopt));
    // The tabs: the first, Speed Dial, the second, the third.
    ASSERT_NO_FATAL_FAILURE(xdotool("key alt+1"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(xdotool("key alt+4"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Troisième onglet", std::nullopt));
    // Closing a tab shows the one on its left.
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+w"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+w"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Speed Dial", std::nullopt));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+w"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", std::nullopt));
    for (const json& l : lues_) {
        if (l.value("type", "") != "zones") continue;
        EXPECT_LE(l["zones"].size(), 1u) << "two tabs reported at once: " << l.dump();
    }
    EXPECT_TRUE(falkon.vivant()) << "Falkon ended while it was watched";
}

// Epiphany shows a second tab, opened as a user does (a new tab, an address typed), whose page
// renames itself; the user goes back to the first tab and to the second again, then closes it:
// the zones follow the page shown, each alone.
TEST_F(Navigateurs, EpiphanyUnSecondOngletMontrePuisFerme) {
    if (!fs::exists("/usr/bin/epiphany")) GTEST_SKIP() << "Epiphany is not installed";
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    const std::string premier = ecrirePage("premier.html", grandePage("document.title = 'Premier onglet';"));
    const std::string second =
        ecrirePage("second.html", grandePage("document.title = 'Second onglet';\n"
                                             "addEventListener('load', function () { setTimeout(function () {\n"
                                             "  document.title = 'Second onglet renommé'; }, 4000); });"));
    tarmilo_.emplace(binaireTarmilo(), std::vector<std::string>{"--bundle", identifiant_});
    Programme epiphany(bundleDe(dossier_.chemin(), "Epiphany", "/usr/bin/epiphany", "epiphany", identifiant_),
                       {"--profile=" + (dossier_.chemin() / "profil").string(), premier},
                       dossier_.chemin() / "epiphany.log");

    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", premier, DEMARRAGE));
    ASSERT_NO_FATAL_FAILURE(
        xdotool("search --sync --onlyvisible --name 'Premier onglet' windowfocus --sync key ctrl+t"));
    ASSERT_NO_FATAL_FAILURE(xdotool("sleep 1 type --delay 5 '" + second + "'"));
    ASSERT_NO_FATAL_FAILURE(xdotool("key Return"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet", second));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet renommé", second));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+Page_Up"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", premier));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+Page_Down"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet renommé", second));
    ASSERT_NO_FATAL_FAILURE(xdotool("key ctrl+w"));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", premier));
}

// A page of Firefox opens a second tab, which renames itself and closes: the first page, then
// the second, then its new title, then the first again, each alone, and never two at once
// (while the second tab loads, the first one's document still says it is shown, its holder no
// longer). The preloaded new tab and the first run's pages stay in Firefox's tree, not shown:
// never reported. The new tab's blank document, before its address, may be reported as
// "about:blank" or with none.
TEST_F(Navigateurs, FirefoxUnOngletOuvertRenommePuisFerme) {
    const fs::path firefox = "/usr/lib/firefox-esr";
    if (!fs::exists(firefox / "firefox-esr")) GTEST_SKIP() << "Firefox ESR is not installed";
    const fs::path profil = dossier_.chemin() / "profil";
    // A tab opened by a page's script, as a click would open it.
    ecrireFichier(profil / "user.js", "user_pref(\"dom.disable_open_during_load\", false);\n");
    const std::string second = ecrirePage(
        "second.html", grandePage("document.title = 'Second onglet';\n"
                                  "addEventListener('load', function () {\n"
                                  "  setTimeout(function () { document.title = 'Second onglet renommé'; }, 4000);\n"
                                  "  setTimeout(close, 10000); });"));
    const std::string premier =
        ecrirePage("premier.html", grandePage("document.title = 'Premier onglet';\n"
                                              "addEventListener('load', function () { setTimeout(function () { open('" +
                                              second + "'); }, 20000); });"));
    tarmilo_.emplace(binaireTarmilo(), std::vector<std::string>{"--bundle", identifiant_});
    Programme navigateur(bundleDe(dossier_.chemin(), "Firefox", firefox, "firefox-esr", identifiant_),
                         {"--no-remote", "--profile", profil.string(), premier}, dossier_.chemin() / "firefox.log");

    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", premier, DEMARRAGE));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet", second));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Second onglet renommé", second));
    ASSERT_NO_FATAL_FAILURE(attendreSeule("Premier onglet", premier));
    for (const json& l : lues_) {
        if (l.value("type", "") != "zones") continue;
        EXPECT_LE(l["zones"].size(), 1u) << "two tabs reported at once: " << l.dump();
        for (const json& z : l["zones"]) {
            const std::string url = z.value("url", "");
            EXPECT_TRUE(url == premier || url == second || url == "about:blank" || url.empty())
                << "a hidden tab reported: " << l.dump();
        }
    }
}

}  // namespace
}  // namespace tarmilo::essai
