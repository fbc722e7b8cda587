// The native backend of the tarmilo binary on Linux: the accessibility operations over AT-SPI 2
// and X11, processes and bundles from /proc and Info.plist files, the windows from the X server.
//
// The accessibility bus is spoken to directly with libdbus, on the caller's thread
// (atspi_bus.h); the X server through xcb. An element is a (bus name, object path) pair on the
// accessibility bus, an application named by its process id (resolved through the registry at
// each use, so that it follows the application across a restart of the bus), or the system-wide
// element. The reads of a full pass are served from a mirror of the part of the tree the pass
// reads, refreshed level by level when the core starts the pass and says what it reads
// (`commencerPasse`), its role, title, description and children kept between passes by the
// application's events; every other read goes to the application. Each operation checks its
// arguments and hands the work to the backend's state (atspi_contexte.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/processus_linux.h"
#include "platform/linux/x11_liste_fenetres.h"

namespace tarmilo::linux_ {

struct Contexte;

class Bus;

// The sizes of the backend's tables, for the benchmarks: the mirror's elements, the interfaces
// known, the bus names and processes known (their owners, processes and toolkits), and the trees
// whose events are followed.
struct TaillesDesTables {
    size_t miroir = 0, interfaces = 0, noms = 0, arbres = 0;
};

class PlateformeLinux final : public Plateforme {
public:
    // Over accessibility bus `bus`; the X server's display is the environment's.
    explicit PlateformeLinux(std::unique_ptr<Bus> bus);
    ~PlateformeLinux() override;

    // For the benchmarks and the tests: the backend's tables, and its round trips on the bus.
    TaillesDesTables tailles() const;
    uint64_t allersRetours() const;

    bool processusDeConfiance() override;
    Element creerElementSysteme() override;
    Element creerElementApplication(int32_t pid) override;
    AXError fixerDelaiMessages(const Element& e, float secondes) override;
    AXError copierValeursMultiples(const Element& e, const std::vector<std::string>& noms, ValeurOpt& sortie) override;
    AXError copierValeur(const Element& e, const std::string& nom, ValeurOpt& sortie) override;
    AXError copierNomsAttributs(const Element& e, ValeurOpt& sortie) override;
    AXError ecrireValeur(const Element& e, const std::string& nom, const Valeur& v) override;
    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) override;
    AXError pidDeElement(const Element& e, int32_t& pid) override;
    void commencerPasse(const PolitiqueDePasse& politique) override;
    bool finirPasse() override;
    void annoncerLectures(const std::vector<Element>& elements, const std::vector<std::string>& noms) override;
    bool ecouterAnnonces(const Ecoute& ecoute) override;
    // What the element's toolkit does not announce of it (atspi_boites.h); all of `noms` while
    // its toolkit is not known.
    std::vector<std::string> nonAnnonces(const Element& e, const std::vector<std::string>& noms) override;
    Annonce attendreAnnonce(double echeance) override;
    bool surveillerFin(int descripteur) override;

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
    std::shared_ptr<Contexte> ctx_;
    FenetresEcranX x11_;  // the window list's own connection to the X server, made on first use
};

}  // namespace tarmilo::linux_
