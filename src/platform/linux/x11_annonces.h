// What the X server announces of the windows on screen: a top-level window shown, hidden,
// moved, resized or stacked again, another window made active. Over a connection of its own,
// whose only traffic is these events, so that they never mix with the replies awaited on the
// others.
#pragma once

#include <xcb/xcb.h>

namespace tarmilo::linux_ {

class AnnoncesX {
public:
    AnnoncesX() = default;
    ~AnnoncesX();
    AnnoncesX(const AnnoncesX&) = delete;
    AnnoncesX& operator=(const AnnoncesX&) = delete;

    // Starts (true) or stops (false) listening; starting again after the server went away
    // connects anew.
    bool ecouter(bool oui);
    // The connection's socket, for poll(); -1 when not listening.
    int descripteur() const;
    // Takes in the events that came; true when one of them announced a change of the windows.
    bool vider();

private:
    void fermer();

    xcb_connection_t* connexion_ = nullptr;
    xcb_atom_t fenetreActive_ = 0, pile_ = 0;  // _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING
};

}  // namespace tarmilo::linux_
