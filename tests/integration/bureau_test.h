// A test fixture that runs tarmilo's watching over the simulated desktop and collects the
// lines it writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/lecture.h"
#include "frame/etat.h"
#include "integration/branchement.h"
#include "output/ligne.h"

namespace tarmilo {

class BureauTest : public ::testing::Test {
protected:
    static constexpr const char* BUNDLE = "org.exemple.app";

    void SetUp() override {
        brancherBureau(&bureau);
        reglages = Reglages{};
        reglages.bundles = {BUNDLE};
        reinitialiserEtat();
        installerDestinationLignes([this](std::string_view s) { lignes.push_back(Json::parse(s)); });
    }
    void TearDown() override {
        installerDestinationLignes({});
        reinitialiserEtat();
        brancherBureau(nullptr);
    }

    // Starts a process of the watched bundle (its application element answers requests).
    Element lancer(int32_t pid, const std::string& bundle = "/Applications/Exemple.app",
                   const std::string& identifiant = BUNDLE) {
        const std::string executable = bundle + "/Contents/MacOS/exemple";
        bureau.ajouterBundle(bundle, identifiant, executable);
        bureau.ajouterProcessus(pid, executable);
        return bureau.application(pid);
    }

    // The lines written since the last call.
    std::vector<Json> nouvelles() {
        std::vector<Json> l(lignes.begin() + static_cast<long>(lues), lignes.end());
        lues = lignes.size();
        return l;
    }
    // The same, less the "info" lines of the fallback probes that follow a pass without zones.
    std::vector<Json> nouvellesHorsSondes() {
        std::vector<Json> l = nouvelles();
        std::erase_if(l, [](const Json& j) {
            const std::string m = j.value("message", "");
            return j["type"] == "info" && (m.starts_with("test de focus") || m.starts_with("test de position"));
        });
        return l;
    }
    // The title of each zone, in order.
    std::vector<std::string> titresDe(const std::vector<Zone>& zones) {
        std::vector<std::string> t;
        for (const Zone& z : zones) {
            ValeurOpt v;
            bureau.copierValeur(z.element, "AXTitle", v);
            t.push_back(texte(v));
        }
        return t;
    }
    static std::vector<std::string> types(const std::vector<Json>& l) {
        std::vector<std::string> t;
        for (const Json& j : l) t.push_back(j.value("type", "?"));
        return t;
    }

    BureauSimule bureau;
    std::vector<Json> lignes;
    size_t lues = 0;
};

}  // namespace tarmilo
