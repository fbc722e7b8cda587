// The demo application (a GTK window with a WebKitGTK web view) watched by the tarmilo binary on
// a headless desktop: each test has its own copy of the demo's bundle, under an identifier of
// its own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {

// The application registers on the bus in a second or two and a pass runs every 5 s: the first
// zone can take a pass period more than the start-up.
inline constexpr Duree ARRIVEE_ZONE = 30s;

class Demo : public ::testing::Test {
protected:
    void SetUp() override { executable_ = bundleDeLaDemo(dossier_.chemin(), identifiant_, pages_); }
    Programme demo(std::vector<std::string> args) {
        return Programme(executable_, args, dossier_.chemin() / "demo.log");
    }
    Processus tarmilo(std::vector<std::string> autres = {}) {
        std::vector<std::string> args{"--bundle", identifiant_};
        args.insert(args.end(), autres.begin(), autres.end());
        return lancerTarmilo(args);
    }
    std::string page(const char* nom) const {
        return adresseFichier(executable_.parent_path().parent_path() / "Resources" / nom);
    }
    // What the demo shows after its first page, address and title, round to the first page
    // again: the contact page's title changes by script once it has loaded.
    std::vector<std::pair<std::string, std::string>> tourDesPages() const {
        return {
            {page("catalogue.html"), "Catalogue « printemps »"},
            {page("contact.html"), "Contact"},
            {page("contact.html"), "Contact & accès"},
            {page("accueil.html"), "Accueil — démo tarmilo"},
        };
    }
    // The first "zones" line holding a zone at `url`.
    static nlohmann::json attendreZone(Processus& tarmilo, const std::string& url, Duree delai = ARRIVEE_ZONE) {
        auto ligne = tarmilo.attendre([&](const nlohmann::json& l) { return zoneDe(l, url).has_value(); }, delai);
        EXPECT_TRUE(ligne) << "no zone at " << url << "; unread: " << tarmilo.sortieRestante();
        return ligne.value_or(nlohmann::json::object());
    }
    DossierTemporaire dossier_;
    const std::string identifiant_ = identifiantUnique("demo");
    std::map<std::string, std::string> pages_;  // pages that replace the demo's own
    std::filesystem::path executable_;
};

}  // namespace tarmilo::essai
