// What the backend asks the X server of top-level windows: which one is on top at a screen
// point and which one is active, with the process that owns each. Every request waits a
// bounded time (x11_requetes.h).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/linux/x11_requetes.h"

namespace tarmilo::linux_ {

struct FenetreX {
    int32_t pid = 0;                                 // from _NET_WM_PID
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;  // root coordinates, border included
};

class FenetresX {
public:
    // The top-most viewable top-level window under (x, y) that names its process.
    std::optional<FenetreX> fenetreAuPoint(int32_t x, int32_t y);
    // The process of the active window (_NET_ACTIVE_WINDOW), else of the window holding the
    // input focus (the one under the pointer when the focus follows it).
    std::optional<int32_t> pidActif();

private:
    bool connecter();
    std::optional<int32_t> pidDeFenetre(xcb_window_t fenetre);
    std::optional<int32_t> pidDeClient(xcb_window_t fenetre, int profondeur);
    xcb_window_t fenetreActive();
    xcb_window_t toplevelDe(xcb_window_t fenetre);

    ConnexionX x_;
    xcb_atom_t pidWm_ = 0, fenetreActive_ = 0;
};

}  // namespace tarmilo::linux_
