// The accessibility bus of AT-SPI 2, spoken to directly over D-Bus.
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

#include "access/valeur.h"
#include "platform/linux/atspi_arguments.h"
#include "platform/linux/atspi_reponses.h"

namespace tarmilo::linux_ {

inline constexpr const char* REGISTRE = "org.a11y.atspi.Registry";        // the registry's bus name
inline constexpr const char* RACINE = "/org/a11y/atspi/accessible/root";  // an application's root object

// What an event of a followed tree tells of its element.
enum class Sorte : uint8_t {
    enfants,    // children added or removed
    nom,        // a new name or description
    role,       // a new role
    fin,        // the element ended (its defunct state set)
    etat,       // shown or hidden (its showing or visible state changed)
    document,   // the document loaded or reloaded
    attributs,  // the document's attributes changed
    reponse,    // a request to the element not answered in time was answered since, the last one its
                // application owed
};

// An event of a followed tree: element `chemin` of `emetteur` (a unique bus name) changed.
struct Changement {
    const char* emetteur;
    const char* chemin;
    Sorte sorte;
};

class Connexion;

// The round trips this process made on the accessibility bus so far: each batch of calls sent
// together and awaited counts one, however many calls it carried.
uint64_t allersRetours();

struct EvenementSuivi;  // an event kind followed (atspi_abonnements.cpp)

class BusAccessibilite {
public:
    BusAccessibilite();
    ~BusAccessibilite();
    BusAccessibilite(const BusAccessibilite&) = delete;
    BusAccessibilite& operator=(const BusAccessibilite&) = delete;

    // True when the accessibility bus is reachable and its registry answers. Connects (or
    // reconnects) when needed; bounded by a fraction of a second.
    bool disponible();

    // Sends every call at once and waits for all answers, each bounded by `delai` seconds.
    // One response per call, in order. Without a connection every call gives kAXErrorAPIDisabled.
    std::vector<Reponse> appeler(std::vector<Appel> appels, double delai);
    Reponse appelerUn(Appel appel, double delai);

    // org.a11y.Status.IsEnabled on the session bus: the desktop's switch that asks applications
    // to expose their accessibility trees. Read, and set, each on a connection of its own.
    AXError lireAccessibilite(double delai, bool& active);
    AXError fixerAccessibilite(bool active, double delai);

    // Follows the changes of the trees served by `emetteurs` (unique bus names): each event
    // that can change an element's role, name, description or children, or end it, and with
    // `annonces` those that announce a change of what is shown (a document loaded, an element
    // shown or hidden), calls `surChangement`. A new connection follows none. Events are
    // delivered in `vidanger`, on the caller's thread. Each match rule and each registration
    // with the registry is checked: one refused is asked again at the next call. Gives the
    // trees whose changes are followed: those whose every change event is brought here.
    std::set<std::string> suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                       std::function<void(const Changement&)> surChangement);
    // Whether everything the last `suivreArbres` asked for is followed.
    bool suiviComplet() const { return suiviComplet_; }
    // Delivers the events that have arrived.
    void vidanger();
    // The connection's socket, to wait for events with poll(); -1 when not connected.
    int descripteur() const;

    // The bus name of this connection (empty when not connected).
    std::string nomUnique() const;
    bool connecte() const;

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
    bool annonces_ = false;
    std::set<std::string> enregistres_;                         // the events registered with the registry
    std::map<std::string, std::set<std::string>> abonnements_;  // the match rules the bus accepted, per emitter
    bool suiviComplet_ = true;
    std::function<void(const Changement&)> surChangement_;
};

}  // namespace tarmilo::linux_
