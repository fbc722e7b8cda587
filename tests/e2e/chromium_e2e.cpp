// The tarmilo binary watching Debian's Chromium, made into an application bundle on the spot
// (its folder hard-linked), on a local page. Each test runs in its own desktop session.
#include <string>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path CHROMIUM = "/usr/lib/chromium";

// The page counts up in its title every 3 s, so that a title change comes whenever Chromium
// is ready, however long it takes to register.
constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Essai 0</title></head>\n"
    "<body><h1>Essai</h1><p>Une page locale.</p><script>\n"
    "var n = 0; setInterval(function () { document.title = 'Essai ' + (++n); }, 3000);\n"
    "</script></body></html>\n";

TEST(Chromium, ZoneWebTrouveeEtChangementDeTitre) {
    if (!fs::exists(CHROMIUM / "chromium")) GTEST_SKIP() << "Chromium is not installed";
    DossierTemporaire dossier;
    const std::string identifiant = identifiantUnique("chromium");
    const fs::path app = dossier.chemin() / "Chromium.app";
    fs::create_directories(app / "Contents");
    fs::copy(CHROMIUM, app / "Contents" / "MacOS", fs::copy_options::recursive | fs::copy_options::create_hard_links);
    ecrireInfoPlist(app, identifiant, "chromium");
    const fs::path page = dossier.chemin() / "page.html";
    ecrireFichier(page, PAGE);
    const std::string url = adresseFichier(page);

    Programme chromium(app / "Contents" / "MacOS" / "chromium",
                       {"--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                        "--disable-component-update", "--disable-sync", "--force-renderer-accessibility",
                        "--user-data-dir=" + (dossier.chemin() / "profil").string(), url},
                       dossier.chemin() / "chromium.log");
    Processus tarmilo = lancerTarmilo({"--bundle", identifiant});

    // Chromium can take more than 8 s to register, then a pass period to be walked.
    auto ligne = tarmilo.attendre([&](const json& l) { return zoneDe(l, url).has_value(); }, 60s);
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

}  // namespace
}  // namespace tarmilo::essai
