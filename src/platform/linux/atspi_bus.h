// The accessibility bus of AT-SPI 2, spoken to directly over D-Bus.
//
// Everything happens on the caller's thread: libdbus carries the messages (no worker thread, no
// main loop); the arguments of calls are built as GVariant values, replies are read in place
// (`Arg`). Every request is bounded: the calls of a batch are sent together and their replies
// awaited until a deadline. The events of the followed trees are kept as they arrive and
// delivered in `vidanger` only, so nothing runs behind the caller's back and a call can never
// re-enter another one. A bus that disappears closes the connection; the next trust check looks
// for a new one.
#pragma once

#include <dbus/dbus.h>
#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/valeur.h"

namespace tarmilo::linux_ {

// One value of a received message, read where it lies in the message (nothing is copied or
// converted until asked for). Valid while the `Message` it was read from lives. A missing value
// (a member past the last, a key not found, a message without arguments) is a value of no type.
class Arg {
public:
    Arg() = default;
    explicit operator bool() const { return type() != DBUS_TYPE_INVALID; }
    // Its D-Bus type code; DBUS_TYPE_INVALID for none.
    int type() const;
    // Its content when it is a string, an object path or a signature; null otherwise.
    const char* chaine() const;
    std::optional<uint32_t> u32() const { return basique<dbus_uint32_t>(DBUS_TYPE_UINT32); }
    std::optional<int32_t> i32() const { return basique<dbus_int32_t>(DBUS_TYPE_INT32); }
    // Member `i` of a struct or dictionary entry; a variant's content is unboxed.
    Arg membre(size_t i) const;
    // The value of key `cle` in a dictionary with string keys (a{s…}); a variant is unboxed.
    Arg entree(const char* cle) const;
    // Calls `f` with each member of an array.
    template <class F>
    void pourChaque(F&& f) const {
        DBusMessageIter sous;
        if (!dedans(DBUS_TYPE_ARRAY, sous)) return;
        for (; dbus_message_iter_get_arg_type(&sous) != DBUS_TYPE_INVALID; dbus_message_iter_next(&sous)) f(Arg(sous));
    }

private:
    friend class Message;
    explicit Arg(const DBusMessageIter& it) : it_(it), valide_(true) {}
    // The value at `it`, a variant's content unboxed.
    static Arg deballe(DBusMessageIter it);
    // The value when it is of basic D-Bus type `code`.
    template <class T>
    std::optional<T> basique(int code) const {
        if (type() != code) return std::nullopt;
        DBusMessageIter it = it_;
        T v{};
        dbus_message_iter_get_basic(&it, &v);
        return v;
    }
    // Enters the value when it is a container of kind `conteneur`.
    bool dedans(int conteneur, DBusMessageIter& sous) const;

    DBusMessageIter it_{};  // copied freely: libdbus's reading iterators own nothing
    bool valide_ = false;
};

// A received message, shared: a reply body is read through `Arg`s in place.
class Message {
public:
    Message() = default;
    explicit Message(DBusMessage* m) : m_(m ? dbus_message_ref(m) : nullptr) {}
    Message(const Message& o) : Message(o.m_) {}
    Message(Message&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Message& operator=(Message o) noexcept {
        std::swap(m_, o.m_);
        return *this;
    }
    ~Message() {
        if (m_) dbus_message_unref(m_);
    }
    // Argument `i` of the body; a variant's content is unboxed.
    Arg enfant(size_t i) const;

private:
    DBusMessage* m_ = nullptr;
};

// One method call on the accessibility bus.
struct Appel {
    std::string destination;  // bus name
    std::string chemin;       // object path
    std::string interface;
    std::string methode;
    GVariant* parametres = nullptr;     // floating reference, consumed by the call; may be null
    const char* typeReponse = nullptr;  // expected reply arguments, e.g. "(a(so))"; null accepts any
    bool demarrer = false;              // the bus may start the service that owns `destination` to answer
};

// The outcome of one call: the reply on success, otherwise the AXError it stands for.
struct Reponse {
    AXError code = kAXErrorFailure;
    Message corps;
};

// What an event of a followed tree tells of its element.
enum class Sorte : uint8_t {
    enfants,    // children added or removed
    nom,        // a new name or description
    role,       // a new role
    fin,        // the element ended (its defunct state set)
    etat,       // shown or hidden (its showing or visible state changed)
    document,   // the document loaded or reloaded
    attributs,  // the document's attributes changed
};

// An event of a followed tree: element `chemin` of `emetteur` (a unique bus name) changed.
struct Changement {
    const char* emetteur;
    const char* chemin;
    Sorte sorte;
};

// Translates a D-Bus failure into the accessibility code it stands for.
AXError codeDeErreur(const GError* erreur);

class Connexion;

// The round trips this process made on the accessibility bus so far: each batch of calls sent
// together and awaited counts one, however many calls it carried.
uint64_t allersRetours();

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

    // Sets org.a11y.Status.IsEnabled on the session bus: the desktop's switch that asks
    // applications to expose their accessibility trees.
    AXError activerAccessibilite(double delai);

    // Follows the changes of the trees served by `emetteurs` (unique bus names): each event
    // that can change an element's role, name, description or children, or end it, and with
    // `annonces` those that announce a change of what is shown (a document loaded, an element
    // shown or hidden), calls `surChangement`. A new connection follows none. Events are
    // delivered in `vidanger`, on the caller's thread.
    void suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                      std::function<void(const Changement&)> surChangement);
    // Delivers the events that have arrived.
    void vidanger();
    // The connection's socket, to wait for events with poll(); -1 when not connected.
    int descripteur() const;

    // The bus name of this connection (empty when not connected).
    std::string nomUnique() const;
    bool connecte() const;

private:
    bool connecter();
    void enregistrerEcoute();

    std::unique_ptr<Connexion> connexion_;
    bool ecouteEnregistree_ = false;
    bool annonces_ = false, annoncesEnregistrees_ = false;
    std::map<std::string, std::vector<std::string>> abonnements_;  // match rules per followed emitter
    std::function<void(const Changement&)> surChangement_;
};

}  // namespace tarmilo::linux_
