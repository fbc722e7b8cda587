#include "platform/linux/x11_requetes.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarmilo::linux_ {
namespace {

constexpr int DELAI_X_MS = 500;  // longest wait for one reply of the X server

}  // namespace

xcb_connection_t* connecterX(xcb_window_t& racine) {
    int ecran = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &ecran);
    xcb_screen_iterator_t it{};
    if (!xcb_connection_has_error(c)) {
        it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < ecran && it.rem; ++i) xcb_screen_next(&it);
    }
    if (!it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    racine = it.data->root;
    return c;
}

bool internerAtomes(xcb_connection_t* c, const AtomesNommes& atomes) {
    std::vector<DemandeX<xcb_intern_atom_reply_t>> demandes;
    demandes.reserve(atomes.size());
    for (const auto& [nom, atome] : atomes)
        demandes.push_back(demanderX(c, xcb_intern_atom, xcb_intern_atom_reply, 0,
                                     static_cast<uint16_t>(std::char_traits<char>::length(nom)), nom));
    auto demande = demandes.begin();
    for (const auto& [nom, atome] : atomes) {
        ReponseX<xcb_intern_atom_reply_t> r = (demande++)->reponse();
        if (!r) return false;
        *atome = r->atom;
    }
    return true;
}

void* reponseX(xcb_connection_t* c, unsigned int sequence) {
    using namespace std::chrono;
    const auto fin = steady_clock::now() + milliseconds(DELAI_X_MS);
    for (;;) {
        void* reponse = nullptr;
        xcb_generic_error_t* erreur = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reponse, &erreur)) {
            std::free(erreur);
            return reponse;
        }
        if (xcb_connection_has_error(c)) return nullptr;
        const auto reste = duration_cast<milliseconds>(fin - steady_clock::now()).count();
        if (reste <= 0) {
            xcb_discard_reply(c, sequence);
            return nullptr;
        }
        pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(reste));
    }
}

ConnexionX::~ConnexionX() {
    if (c_) xcb_disconnect(c_);
}

bool ConnexionX::assurer(const AtomesNommes& atomes) {
    if (c_ && !xcb_connection_has_error(c_)) return true;
    if (c_) xcb_disconnect(c_);
    c_ = connecterX(racine_);
    return c_ && internerAtomes(c_, atomes);
}

}  // namespace tarmilo::linux_
