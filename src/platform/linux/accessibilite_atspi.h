// The accessibility operations on Linux, over AT-SPI 2 and X11. The accessibility bus is spoken
// to directly with libdbus, on the caller's thread (atspi_bus.h); the X server through xcb.
//
// An element is a (bus name, object path) pair on the accessibility bus, an application
// named by its process id (resolved through the registry at each use, so that it follows the
// application across a restart of the bus), or the system-wide element. The reads of a full pass
// are served from a mirror of the part of the tree the pass reads, refreshed level by level when
// the core starts the pass and says what it reads (`commencerPasse`), its role, title,
// description and children kept between passes by the application's events; every other read
// goes to the application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/plateforme.h"
#include "access/valeur.h"

namespace tarmilo::linux_ {

struct Contexte;

class Bus;

// The sizes of the backend's tables, for the benchmarks: the mirror's elements, the interfaces
// known, the bus names and processes known (their owners, processes and toolkits), and the trees
// whose events are followed.
struct TaillesDesTables {
    size_t miroir = 0, interfaces = 0, noms = 0, arbres = 0;
};

class AccessibiliteAtspi {
public:
    // Over accessibility bus `bus`.
    explicit AccessibiliteAtspi(std::unique_ptr<Bus> bus);
    ~AccessibiliteAtspi();

    TaillesDesTables tailles() const;
    // The round trips made on the bus so far.
    uint64_t allersRetours() const;

    bool processusDeConfiance();
    Element creerElementSysteme();
    Element creerElementApplication(int32_t pid);
    AXError fixerDelaiMessages(const Element& e, float secondes);
    AXError copierValeursMultiples(const Element& e, const std::vector<std::string>& noms, ValeurOpt& sortie);
    void commencerPasse(const PolitiqueDePasse& politique);
    bool finirPasse();
    void annoncerLectures(const std::vector<Element>& elements, const std::vector<std::string>& noms);
    AXError copierValeur(const Element& e, const std::string& nom, ValeurOpt& sortie);
    AXError copierNomsAttributs(const Element& e, ValeurOpt& sortie);
    AXError ecrireValeur(const Element& e, const std::string& nom, const Valeur& v);
    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie);
    AXError pidDeElement(const Element& e, int32_t& pid);
    bool ecouterAnnonces(const Ecoute& ecoute);
    Annonce attendreAnnonce(double echeance);
    void surveillerFin(int descripteur);

private:
    std::shared_ptr<Contexte> ctx_;
};

}  // namespace tarmilo::linux_
