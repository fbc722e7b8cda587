// Requests to the X server over xcb, each reply awaited a bounded time: the X server is never
// waited for without bound. A connection and the root window of its screen, atoms interned,
// and requests typed by the pair of xcb functions that sends one and reads its reply.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarmilo::linux_ {

// Atoms to intern: each name, with where its atom goes.
using AtomesNommes = std::vector<std::pair<const char*, xcb_atom_t*>>;

// A new connection to the X server, and the root window of its screen; null when there is none.
xcb_connection_t* connecterX(xcb_window_t& racine);
// Interns the atoms named, their requests sent at once; false when a reply did not come.
bool internerAtomes(xcb_connection_t* c, const AtomesNommes& atomes);
// The reply to request `sequence` of `c`, or null on an error, a broken connection or after a
// bounded wait (the reply is then discarded when it comes). Freed with std::free. `DemandeX`
// gives it typed.
void* reponseX(xcb_connection_t* c, unsigned int sequence);

// Frees what xcb allocated for the caller.
struct LibererX {
    void operator()(void* p) const { std::free(p); }
};
// A reply of the X server, owned.
template <class R>
using ReponseX = std::unique_ptr<R, LibererX>;

// A request sent, whose reply of type R is still to come.
template <class R>
class DemandeX {
public:
    DemandeX(xcb_connection_t* c, unsigned int sequence) : c_(c), sequence_(sequence) {}
    // The reply; null on an error, a broken connection or after the bounded wait. The requests
    // queued on the connection are sent first: those asked together travel together.
    ReponseX<R> reponse() const {
        xcb_flush(c_);
        return ReponseX<R>(static_cast<R*>(reponseX(c_, sequence_)));
    }

private:
    xcb_connection_t* c_;
    unsigned int sequence_;
};

// Queues request `envoyer` (an xcb request function, xcb_query_tree say) with `arguments`. Its
// reply is read as `lire` (the request's xcb reply function, xcb_query_tree_reply) would return
// it; `lire` itself is never called, as it waits without bound. The arguments take the request's
// parameter types at the call, as in a direct call of `envoyer`.
template <class Cookie, class R, class... Parametres>
DemandeX<R> demanderX(xcb_connection_t* c, Cookie (*envoyer)(xcb_connection_t*, Parametres...),
                      [[maybe_unused]] R* (*lire)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                      std::type_identity_t<Parametres>... arguments) {
    return DemandeX<R>(c, envoyer(c, arguments...).sequence);
}

// A connection to the X server made on first use and made again once it broke, with the root
// window of its screen.
class ConnexionX {
public:
    ConnexionX() = default;
    ~ConnexionX();
    ConnexionX(const ConnexionX&) = delete;
    ConnexionX& operator=(const ConnexionX&) = delete;

    // True at once while the connection holds; otherwise connects anew and interns `atomes`,
    // false when the server cannot be reached or an atom's reply did not come.
    bool assurer(const AtomesNommes& atomes);
    xcb_connection_t* get() const { return c_; }
    xcb_window_t racine() const { return racine_; }
    // `demanderX` on this connection.
    template <class Cookie, class R, class... Parametres>
    DemandeX<R> demander(Cookie (*envoyer)(xcb_connection_t*, Parametres...),
                         R* (*lire)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         std::type_identity_t<Parametres>... arguments) const {
        return demanderX(c_, envoyer, lire, arguments...);
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t racine_ = 0;
};

}  // namespace tarmilo::linux_
