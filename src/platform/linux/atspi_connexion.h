// One connection to a message bus, over which calls go in batches: every call of a batch is
// sent at once, then the replies are awaited together until a deadline. Messages are written
// and read only while a batch is awaited or the connection drained, on the caller's thread;
// the events of followed trees read meanwhile are kept for `evenements`, and so is the late
// answer that leaves an application owing no call given up on (Sorte::reponse, from the element
// called): it has caught up with what was asked of it. Used by the accessibility bus
// (atspi_bus.h) only.
#pragma once

#include <dbus/dbus.h>
#include <glib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/atspi_bus_dbus.h"

namespace tarmilo::linux_ {

// The calls a connection gave up on, whose answers may still come. An application answering
// them one by one while more wait behind is still behind: only the answer that leaves it owing
// none says it has caught up (asking it more before would only lengthen its queue). At most
// ABANDONNEES_MAX are kept, the oldest forgotten first, so that an application that never
// answers leaves no more.
class Abandonnees {
public:
    static constexpr size_t ABANDONNEES_MAX = 4096;

    // Call `serie`, to object `chemin` of `destination`, was given up on.
    void noter(dbus_uint32_t serie, const std::string& destination, const std::string& chemin);
    // The answer to call `serie` came: when it was given up on, its object path, and whether its
    // destination owes no other.
    std::optional<std::pair<std::string, bool>> repondue(dbus_uint32_t serie);

private:
    using Appels = std::map<dbus_uint32_t, std::pair<std::string, std::string>>;  // serial → destination, path
    bool oublier(Appels::iterator a);

    Appels appels_;
    std::map<std::string, size_t> dues_;  // destination → calls it owes
};

class Connexion {
public:
    struct Evenement {
        std::string emetteur, chemin;
        Sorte sorte;
    };

    // Connects to the bus at `adresse` and says hello, within `delai` seconds; null on failure.
    static std::unique_ptr<Connexion> ouvrir(const std::string& adresse, double delai);

    ~Connexion();
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool ouverte() const { return dbus_connection_get_is_connected(c_); }
    // The connection's unique bus name.
    const std::string& nom() const { return nom_; }
    // Its socket, for poll(); -1 when there is none.
    int descripteur() const;

    // Sends every call at once and waits for their replies until `delai` seconds have passed.
    // One response per call, in order: a call without a reply in time gives
    // kAXErrorCannotComplete, or kAXErrorAPIDisabled once the connection closed.
    std::vector<Reponse> appeler(std::vector<Appel>& appels, double delai);
    // Sends a call whose reply nobody awaits.
    void envoyerSeul(Appel appel) { envoyer(appel); }
    // Reads what has arrived without waiting, and hands over the events kept so far, the late
    // answers among them.
    std::vector<Evenement> evenements();

private:
    explicit Connexion(DBusConnection* c) : c_(c) {}

    dbus_uint32_t envoyer(Appel& appel);
    void lire(gint64 echeance);
    void lireSansAttendre();
    void prendre();
    void recevoir(DBusMessage* m);

    DBusConnection* c_;
    std::string nom_;
    std::unordered_map<dbus_uint32_t, std::pair<size_t, const char*>> attendues_;  // serial → position, reply type
    std::vector<std::optional<Reponse>> recues_;
    Abandonnees abandonnees_;
    std::vector<Evenement> evenements_;
};

}  // namespace tarmilo::linux_
