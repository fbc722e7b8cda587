// A test fixture that runs the Linux backend over a simulated accessibility bus, driven through
// the core's own seam: the platform installed, the core's full pass, its reads and its waits.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/lecture.h"
#include "bus_simule.h"
#include "frame/etat.h"
#include "platform/linux/plateforme_linux.h"
#include "zones/passe_complete.h"

namespace tarmilo::linux_ {

// Process ids no process has (above any kernel's pid_max): an application not found on the bus
// is then gone, not busy.
inline constexpr int32_t PID = 2'000'000'001;

// An application on the simulated bus, and its application element.
struct Appli {
    Objet racine, fenetre;
    Element element;
};

class SurBusSimule : public ::testing::Test {
protected:
    // Over an empty desktop, or over `b` (the replay of a recording, say).
    SurBusSimule() : SurBusSimule(std::make_unique<BusSimule>()) {}
    explicit SurBusSimule(std::unique_ptr<BusSimule> b) : bus(*b), linux_(std::move(b)) {}

    void SetUp() override {
        installerPlateforme(&linux_);
        reinitialiserEtat();
    }
    void TearDown() override {
        reinitialiserEtat();
        installerPlateforme(nullptr);
    }

    // Application `nom` of toolkit `boite`, of process `pid`, with one window.
    Appli lancer(const std::string& boite, const std::string& nom = ":1.42", int32_t pid = PID) {
        Objet racine = bus.ajouterApplication(application(nom, pid, boite), element(ATSPI_ROLE_APPLICATION, boite));
        Objet fenetre = bus.ajouter(racine, element(ATSPI_ROLE_FRAME, "Fenêtre"));
        return {racine, fenetre, plateforme().creerElementApplication(pid)};
    }
    // A web document titled `titre`, the last child of `parent`.
    Objet documentSous(const Objet& parent, const std::string& titre) {
        return bus.ajouter(parent, document(titre, "https://exemple.org/" + titre));
    }

    static Passe passe(const Appli& a) { return passeComplete(politiqueDePasse(a.element)); }

    // The title of each zone of `p`, read after the pass.
    static std::vector<std::string> titres(const Passe& p) {
        std::vector<std::string> t;
        for (const Zone& z : p.zones) {
            ValeurOpt v;
            plateforme().copierValeur(z.element, "AXTitle", v);
            t.push_back(v && v->si<std::string>() ? *v->si<std::string>() : "?");
        }
        return t;
    }
    // The labels of the inspection entries of `p` (its first two levels).
    static std::vector<std::string> libelles(const Passe& p) {
        std::vector<std::string> l;
        for (const EntreeArbre& e : p.arbre) l.push_back(e.libelle);
        return l;
    }
    // Every call's timeout.
    static void delai(float secondes) { plateforme().fixerDelaiMessages(plateforme().creerElementSysteme(), secondes); }
    // The calls made since `oublierComptes` to other objects than `a`'s root and the daemon's.
    size_t appelsSousLaRacine(const Appli& a) const {
        size_t n = 0;
        for (const CleAppel& c : bus.journal())
            if (c.destination == a.racine.bus && c.chemin != RACINE) ++n;
        return n;
    }

    BusSimule& bus;  // owned by the platform
    PlateformeLinux linux_;
};

}  // namespace tarmilo::linux_
