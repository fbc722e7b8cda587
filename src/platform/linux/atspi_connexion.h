// One connection to a message bus, over which calls go in batches: every call of a batch is
// sent at once, then the replies are awaited together until a deadline. Messages are written
// and read only while a batch is awaited or the connection drained, on the caller's thread;
// the events of followed trees read meanwhile are kept for `evenements`, and so is each late
// answer to a call given up on (Sorte::reponse, from the element called). Used by the
// accessibility bus (atspi_bus.h) only.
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

#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

// What signal `m` tells when it is an event of a followed tree; none for any other signal
// (atspi_abonnements.cpp, with the table of the events followed).
std::optional<Sorte> sorteDe(DBusMessage* m);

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
    std::map<dbus_uint32_t, std::string> abandonnees_;  // serial → object path, of the calls given up on
    std::vector<Evenement> evenements_;
};

}  // namespace tarmilo::linux_
