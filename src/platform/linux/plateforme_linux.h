// The native backend of the tarmilo binary on Linux: the accessibility operations over AT-SPI 2
// (accessibilite_atspi.h), processes and bundles from /proc and Info.plist files, the windows from
// the X server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/accessibilite_atspi.h"
#include "platform/linux/processus_linux.h"
#include "platform/linux/x11_liste_fenetres.h"

namespace tarmilo::linux_ {

class PlateformeLinux final : public Plateforme {
public:
    // Over accessibility bus `bus`; the X server's display is the environment's.
    explicit PlateformeLinux(std::unique_ptr<Bus> bus) : ax_(std::move(bus)) {}

    // For the benchmarks and the tests: the backend's tables, and its round trips on the bus.
    TaillesDesTables tailles() const { return ax_.tailles(); }
    uint64_t allersRetours() const { return ax_.allersRetours(); }

    bool processusDeConfiance() override { return ax_.processusDeConfiance(); }
    Element creerElementSysteme() override { return ax_.creerElementSysteme(); }
    Element creerElementApplication(int32_t pid) override { return ax_.creerElementApplication(pid); }
    AXError fixerDelaiMessages(const Element& e, float s) override { return ax_.fixerDelaiMessages(e, s); }
    AXError copierValeursMultiples(const Element& e, const std::vector<std::string>& noms, ValeurOpt& sortie) override {
        return ax_.copierValeursMultiples(e, noms, sortie);
    }
    AXError copierValeur(const Element& e, const std::string& nom, ValeurOpt& sortie) override {
        return ax_.copierValeur(e, nom, sortie);
    }
    AXError copierNomsAttributs(const Element& e, ValeurOpt& sortie) override {
        return ax_.copierNomsAttributs(e, sortie);
    }
    AXError ecrireValeur(const Element& e, const std::string& nom, const Valeur& v) override {
        return ax_.ecrireValeur(e, nom, v);
    }
    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) override {
        return ax_.copierElementALaPosition(systeme, x, y, sortie);
    }
    AXError pidDeElement(const Element& e, int32_t& pid) override { return ax_.pidDeElement(e, pid); }
    void commencerPasse(const PolitiqueDePasse& politique) override { ax_.commencerPasse(politique); }
    bool finirPasse() override { return ax_.finirPasse(); }
    void annoncerLectures(const std::vector<Element>& elements, const std::vector<std::string>& noms) override {
        ax_.annoncerLectures(elements, noms);
    }
    bool ecouterAnnonces(const Ecoute& ecoute) override { return ax_.ecouterAnnonces(ecoute); }
    Annonce attendreAnnonce(double echeance) override { return ax_.attendreAnnonce(echeance); }
    bool surveillerFin(int descripteur) override {
        ax_.surveillerFin(descripteur);
        return true;
    }

    std::vector<int32_t> listerPids() override { return listerPidsProc(); }
    std::optional<std::string> cheminExecutable(int32_t pid) override { return cheminExecutableProc(pid); }
    std::optional<std::string> identifiantDeBundle(const std::string& c) override {
        return identifiantDeBundlePlist(c);
    }
    std::optional<std::string> executableDeBundle(const std::string& c) override { return executableDeBundlePlist(c); }
    std::string resoudreLiens(const std::string& c) override { return resoudreLiensReels(c); }
    int signalNul(int32_t pid) override;

    ListeFenetres copierListeFenetres() override { return listeFenetresX(x11_); }

    double maintenant() override;

private:
    AccessibiliteAtspi ax_;
    FenetresEcranX x11_;  // the window list's own connection to the X server, made on first use
};

}  // namespace tarmilo::linux_
