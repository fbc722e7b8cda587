// What the X server knows of top-level windows: which one is on top at a screen point, which
// one is active, the process that owns each, and the list of those on screen. Every request
// waits a bounded time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "access/plateforme.h"

namespace tarmilo::linux_ {

struct FenetreX {
    int32_t pid = 0;                                 // from _NET_WM_PID
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;  // root coordinates, border included
};

// One window of the list of windows on screen.
struct FenetreListee {
    uint32_t numero = 0;                             // the application's window (the client, not its frame)
    std::optional<uint32_t> pid;                     // _NET_WM_PID, else the X resource extension's answer
    std::optional<double> alpha;                     // _NET_WM_WINDOW_OPACITY / 0xffffffff
    int32_t couche = 0;                              // see `coucheDe` in x11_fenetres.cpp
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;  // root coordinates, border and frame included
};

// A new connection to the X server, and the root window of its screen; null when there is none.
xcb_connection_t* connecterX(xcb_window_t& racine);
// Interns the atoms named, their requests sent at once; false when a reply did not come.
bool internerAtomes(xcb_connection_t* c, std::initializer_list<std::pair<const char*, xcb_atom_t*>> atomes);
// The reply to request `sequence` of `c`, or null on an error, a broken connection or after a
// bounded wait: the X server is never waited for without bound. Freed with std::free.
void* reponseX(xcb_connection_t* c, unsigned int sequence);

class FenetresX {
public:
    FenetresX() = default;
    ~FenetresX();
    FenetresX(const FenetresX&) = delete;
    FenetresX& operator=(const FenetresX&) = delete;

    // The top-most viewable top-level window under (x, y) that names its process.
    std::optional<FenetreX> fenetreAuPoint(int32_t x, int32_t y);
    // The process of the active window (_NET_ACTIVE_WINDOW), else of the window holding the
    // input focus (the one under the pointer when the focus follows it).
    std::optional<int32_t> pidActif();
    // The viewable top-level windows that show on the screen, front-most first, desktop windows
    // left out; none when the X server cannot be reached.
    std::optional<std::vector<FenetreListee>> listerFenetres();

private:
    bool connecter();
    void* repondre(unsigned int sequence);
    std::optional<int32_t> pidDeFenetre(xcb_window_t fenetre);
    std::optional<int32_t> pidDeClient(xcb_window_t fenetre, int profondeur);
    xcb_window_t fenetreActive();
    xcb_window_t toplevelDe(xcb_window_t fenetre);

    xcb_connection_t* connexion_ = nullptr;
    xcb_window_t racine_ = 0;
    xcb_atom_t pidWm_ = 0, fenetreActive_ = 0, etatWm_ = 0;
};

// The window server's list as the seam gives it: the windows of `listerFenetres` as window
// dictionaries, the owner's name read from /proc/<pid>/comm.
ListeFenetres listeFenetresX(FenetresX& x);

}  // namespace tarmilo::linux_
