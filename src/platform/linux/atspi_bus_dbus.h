// The accessibility bus of AT-SPI 2, spoken to directly over D-Bus: the real `Bus`.
//
// Everything happens on the caller's thread: libdbus carries the messages (no worker thread, no
// main loop); the arguments of calls are built as GVariant values and written into libdbus
// messages (atspi_arguments.h), replies are read in place (atspi_reponses.h). Every request is
// bounded: the calls of a batch are sent together and their replies awaited until a deadline
// (atspi_connexion.h). The events of the followed trees are kept as they arrive and delivered
// in `vidanger` only, so nothing runs behind the caller's back and a call can never re-enter
// another one. A bus that disappears closes the connection; the next trust check looks for a
// new one.
//
// The class's members are defined by job:
//   atspi_decouverte.cpp   finding the bus, connecting, the trust check, the desktop's switch
//   atspi_connexion.cpp    the calls, through the batching connection
//   atspi_abonnements.cpp  the events followed: match rules, registration with the registry,
//                          their delivery
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

struct EvenementSuivi;  // an event kind followed (atspi_abonnements.cpp)
class Connexion;

class BusAccessibilite final : public Bus {
public:
    BusAccessibilite();
    ~BusAccessibilite() override;
    BusAccessibilite(const BusAccessibilite&) = delete;
    BusAccessibilite& operator=(const BusAccessibilite&) = delete;

    bool disponible() override;
    std::vector<Reponse> appeler(std::vector<Appel> appels, double delai) override;
    uint64_t allersRetours() const override { return allersRetours_; }
    // Read, and set, on the session bus, each on a connection of its own.
    AXError lireAccessibilite(double delai, bool& active) override;
    AXError fixerAccessibilite(bool active, double delai) override;
    // Each match rule and each registration with the registry is checked: one refused is asked
    // again at the next call.
    std::set<std::string> suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                       std::function<void(const Changement&)> surChangement) override;
    bool suiviComplet() const override { return suiviComplet_; }
    void vidanger() override;
    // The connection's socket.
    int descripteur() const override;
    std::string nomUnique() const override;
    bool connecte() const override;

private:
    static constexpr double DELAI_CONNEXION = 0.5;  // seconds, for connecting and for the registry's answer

    bool connecter();
    void enregistrerEcoute();
    // A Properties call to the session bus's org.a11y.Bus, which holds the switch.
    static Reponse appelStatut(const char* methode, GVariant* parametres, const char* typeReponse, double delai);
    // The match rules of the events followed from `emetteur` (none for an empty name).
    std::set<std::string> reglesVoulues(const std::string& emetteur) const;
    // Whether event `e` of `emetteur` is brought here: registered, and its rule accepted.
    bool amene(const std::string& emetteur, const EvenementSuivi& e) const;

    std::unique_ptr<Connexion> connexion_;
    uint64_t allersRetours_ = 0;
    bool annonces_ = false;
    std::set<std::string> enregistres_;                         // the events registered with the registry
    std::map<std::string, std::set<std::string>> abonnements_;  // the match rules the bus accepted, per emitter
    bool suiviComplet_ = true;
    std::function<void(const Changement&)> surChangement_;
};

}  // namespace tarmilo::linux_
