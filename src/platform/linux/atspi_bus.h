// The accessibility bus of AT-SPI 2 as the backend's parts see it: the calls, the events of the
// followed trees, and what they tell.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <optional>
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

// The accessibility bus as the backend's parts speak to it: calls sent in batches and awaited
// together, the trees whose events are followed, their delivery on the caller's thread, the
// connection's state and the desktop's switch. The real one speaks D-Bus (atspi_bus_dbus.h);
// the tests give the parts one that answers from described trees and recordings.
class Bus {
public:
    virtual ~Bus() = default;

    // True when the accessibility bus is reachable and its registry answers. Connects (or
    // reconnects) when needed; bounded by a fraction of a second.
    virtual bool disponible() = 0;

    // Sends every call at once and waits for all answers, each bounded by `delai` seconds.
    // One response per call, in order. Without a connection every call gives kAXErrorAPIDisabled.
    virtual std::vector<Reponse> appeler(std::vector<Appel> appels, double delai) = 0;
    Reponse appelerUn(Appel appel, double delai);
    // The round trips made on this bus so far: each batch of calls sent together and awaited
    // counts one, however many calls it carried.
    virtual uint64_t allersRetours() const = 0;

    // org.a11y.Status.IsEnabled: the desktop's switch that asks applications to expose their
    // accessibility trees.
    virtual AXError lireAccessibilite(double delai, bool& active) = 0;
    virtual AXError fixerAccessibilite(bool active, double delai) = 0;

    // Follows the changes of the trees served by `emetteurs` (unique bus names): each event
    // that can change an element's role, name, description or children, or end it, and with
    // `annonces` those that announce a change of what is shown (a document loaded, an element
    // shown or hidden), calls `surChangement`. A new connection follows none. Events are
    // delivered in `vidanger`, on the caller's thread. Gives the trees whose changes are
    // followed: those whose every change event is brought here.
    virtual std::set<std::string> suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                               std::function<void(const Changement&)> surChangement) = 0;
    // Whether everything the last `suivreArbres` asked for is followed.
    virtual bool suiviComplet() const = 0;
    // Delivers the events that have arrived.
    virtual void vidanger() = 0;
    // A descriptor that becomes readable when events arrive, for poll(); -1 when there is none.
    virtual int descripteur() const = 0;

    // The bus name of this connection (empty when not connected).
    virtual std::string nomUnique() const = 0;
    virtual bool connecte() const = 0;
};

// Whether events of kind `s` are followed only while the announcements are listened to.
bool sorteDAnnonce(Sorte s);

// What signal `m` tells when it is an event of a followed tree; none for any other signal
// (atspi_abonnements.cpp, with the table of the events followed).
std::optional<Sorte> sorteDe(DBusMessage* m);

}  // namespace tarmilo::linux_
