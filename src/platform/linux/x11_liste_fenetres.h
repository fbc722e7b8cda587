// The list of windows on screen that `tarmilo fenetres` writes, as the X server gives it: the
// viewable top-level windows, front-most first, with their process, layer, opacity and bounds.
// Every request waits a bounded time (x11_requetes.h).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/x11_requetes.h"

namespace tarmilo::linux_ {

// One window of the list of windows on screen.
struct FenetreListee {
    uint32_t numero = 0;                             // the application's window (the client, not its frame)
    std::optional<uint32_t> pid;                     // _NET_WM_PID, else the X resource extension's answer
    std::optional<double> alpha;                     // _NET_WM_WINDOW_OPACITY / 0xffffffff
    int32_t couche = 0;                              // see `coucheDe` in x11_liste_fenetres.cpp
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;  // root coordinates, border and frame included
};

// The windows on screen, over a connection of their own made on first use.
class FenetresEcranX {
public:
    // The viewable top-level windows that show on the screen, front-most first, desktop windows
    // left out; none when the X server cannot be reached.
    std::optional<std::vector<FenetreListee>> lister();

private:
    ConnexionX x_;
    xcb_atom_t pidWm_ = 0;
};

// The window server's list as the seam gives it: the windows of `lister` as window
// dictionaries, the owner's name read from /proc/<pid>/comm.
ListeFenetres listeFenetresX(FenetresEcranX& x);

}  // namespace tarmilo::linux_
