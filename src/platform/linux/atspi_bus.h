// The accessibility bus of AT-SPI 2, spoken to directly over D-Bus.
//
// Everything happens on the caller's thread: libdbus carries the messages (no worker thread, no
// main loop), and their bodies are built and read as GVariant values. Every request is bounded:
// the calls of a batch are sent together and their replies awaited until a deadline. The events
// of the followed trees are kept as they arrive and delivered in `vidanger` only, so nothing runs
// behind the caller's back and a call can never re-enter another one. A bus that disappears
// closes the connection; the next trust check looks for a new one.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/valeur.h"

namespace tarmilo::linux_ {

// An owned GVariant (a D-Bus reply body or one of its members).
class Variante {
public:
    Variante() = default;
    // Takes over a full or floating reference.
    explicit Variante(GVariant* v) : v_(v ? g_variant_take_ref(v) : nullptr) {}
    Variante(const Variante& o) : v_(o.v_ ? g_variant_ref(o.v_) : nullptr) {}
    Variante(Variante&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    Variante& operator=(Variante o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Variante() {
        if (v_) g_variant_unref(v_);
    }
    GVariant* get() const { return v_; }
    explicit operator bool() const { return v_ != nullptr; }
    // Member i of a tuple; the content of a boxed variant ("v") is unboxed.
    Variante enfant(gsize i) const;

private:
    GVariant* v_ = nullptr;
};

// One method call on the accessibility bus.
struct Appel {
    std::string destination;  // bus name
    std::string chemin;       // object path
    std::string interface;
    std::string methode;
    GVariant* parametres = nullptr;     // floating reference, consumed by the call; may be null
    const char* typeReponse = nullptr;  // expected reply signature, e.g. "(a(so))"; null accepts any
    bool demarrer = false;              // the bus may start the service that owns `destination` to answer
};

// The outcome of one call: the reply body on success, otherwise the AXError it stands for.
struct Reponse {
    AXError code = kAXErrorFailure;
    Variante corps;
};

// Translates a D-Bus failure into the accessibility code it stands for.
AXError codeDeErreur(const GError* erreur);

class Connexion;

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
    // that can change an element's role, name, description or children, or end it, calls
    // `surChangement` with the emitter and the element's object path. A new connection follows
    // none. Events are delivered in `vidanger`, on the caller's thread.
    void suivreArbres(const std::set<std::string>& emetteurs,
                      std::function<void(const char* emetteur, const char* chemin)> surChangement);
    // Delivers the events that have arrived.
    void vidanger();

    // The bus name of this connection (empty when not connected).
    std::string nomUnique() const;
    bool connecte() const;

private:
    bool connecter();
    void enregistrerEcoute();

    std::unique_ptr<Connexion> connexion_;
    bool ecouteEnregistree_ = false;
    std::map<std::string, std::vector<std::string>> abonnements_;  // match rules per followed emitter
    std::function<void(const char*, const char*)> surChangement_;
};

}  // namespace tarmilo::linux_
