#include "platform/linux/x11_annonces.h"

#include <cstdlib>

#include "platform/linux/x11_requetes.h"

namespace tarmilo::linux_ {

AnnoncesX::~AnnoncesX() { fermer(); }

void AnnoncesX::fermer() {
    if (connexion_) xcb_disconnect(connexion_);
    connexion_ = nullptr;
}

// The root window's children are the top-level windows (or their frames): their changes come
// as the root's substructure events; the active window and the stacking order are properties of
// the root.
bool AnnoncesX::ecouter(bool oui) {
    if (connexion_ && xcb_connection_has_error(connexion_)) fermer();
    if (!oui || connexion_) {
        if (!oui) fermer();
        return true;
    }
    xcb_window_t racine = 0;
    connexion_ = connecterX(racine);
    if (!connexion_ ||
        !internerAtomes(connexion_, {{"_NET_ACTIVE_WINDOW", &fenetreActive_}, {"_NET_CLIENT_LIST_STACKING", &pile_}})) {
        fermer();
        return false;
    }
    const uint32_t masque = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connexion_, racine, XCB_CW_EVENT_MASK, &masque);
    xcb_flush(connexion_);
    return true;
}

int AnnoncesX::descripteur() const { return connexion_ ? xcb_get_file_descriptor(connexion_) : -1; }

bool AnnoncesX::vider() {
    bool change = false;
    while (xcb_generic_event_t* e = connexion_ ? xcb_poll_for_event(connexion_) : nullptr) {
        switch (e->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_CIRCULATE_NOTIFY: change = true; break;
            case XCB_PROPERTY_NOTIFY: {
                const xcb_atom_t a = reinterpret_cast<xcb_property_notify_event_t*>(e)->atom;
                change = change || a == fenetreActive_ || a == pile_;
                break;
            }
            default: break;
        }
        std::free(e);
    }
    if (connexion_ && xcb_connection_has_error(connexion_)) fermer();  // the server went away
    return change;
}

}  // namespace tarmilo::linux_
