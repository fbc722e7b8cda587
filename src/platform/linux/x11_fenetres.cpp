#include "platform/linux/x11_fenetres.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarmilo::linux_ {
namespace {

constexpr int DELAI_X_MS = 500;  // longest wait for one reply of the X server
constexpr int PROFONDEUR_CLIENT = 3;  // levels searched below a frame for the client window

struct Liberer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reponse = std::unique_ptr<T, Liberer>;

}  // namespace

FenetresX::~FenetresX() {
    if (connexion_) xcb_disconnect(connexion_);
}

bool FenetresX::connecter() {
    if (connexion_ && !xcb_connection_has_error(connexion_)) return true;
    if (connexion_) xcb_disconnect(connexion_);
    int ecran = 0;
    connexion_ = xcb_connect(nullptr, &ecran);
    if (xcb_connection_has_error(connexion_)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connexion_));
    for (int i = 0; i < ecran && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    racine_ = it.data->root;
    const char* noms[] = {"_NET_WM_PID", "_NET_ACTIVE_WINDOW", "WM_STATE"};
    xcb_atom_t* atomes[] = {&pidWm_, &fenetreActive_, &etatWm_};
    unsigned int sequences[3];
    for (int i = 0; i < 3; ++i)
        sequences[i] = xcb_intern_atom(connexion_, 0, std::char_traits<char>::length(noms[i]), noms[i]).sequence;
    xcb_flush(connexion_);
    for (int i = 0; i < 3; ++i) {
        Reponse<xcb_intern_atom_reply_t> r(static_cast<xcb_intern_atom_reply_t*>(repondre(sequences[i])));
        if (!r) return false;
        *atomes[i] = r->atom;
    }
    return true;
}

// The reply to request `sequence`, or null on an error, a broken connection or after
// DELAI_X_MS: the X server is never waited for without bound.
void* FenetresX::repondre(unsigned int sequence) {
    using namespace std::chrono;
    const auto fin = steady_clock::now() + milliseconds(DELAI_X_MS);
    for (;;) {
        void* reponse = nullptr;
        xcb_generic_error_t* erreur = nullptr;
        if (xcb_poll_for_reply(connexion_, sequence, &reponse, &erreur)) {
            std::free(erreur);
            return reponse;
        }
        if (xcb_connection_has_error(connexion_)) return nullptr;
        const auto reste = duration_cast<milliseconds>(fin - steady_clock::now()).count();
        if (reste <= 0) {
            xcb_discard_reply(connexion_, sequence);
            return nullptr;
        }
        pollfd pfd{xcb_get_file_descriptor(connexion_), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(reste));
    }
}

std::optional<int32_t> FenetresX::pidDeFenetre(xcb_window_t fenetre) {
    auto seq = xcb_get_property(connexion_, 0, fenetre, pidWm_, XCB_ATOM_CARDINAL, 0, 1).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_get_property_reply_t> r(static_cast<xcb_get_property_reply_t*>(repondre(seq)));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return static_cast<int32_t>(*static_cast<uint32_t*>(xcb_get_property_value(r.get())));
}

// The process of a top-level window: its own _NET_WM_PID, or that of the client window a
// reparenting window manager put inside it.
std::optional<int32_t> FenetresX::pidDeClient(xcb_window_t fenetre, int profondeur) {
    if (auto pid = pidDeFenetre(fenetre)) return pid;
    if (profondeur == 0) return std::nullopt;
    auto seq = xcb_query_tree(connexion_, fenetre).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_query_tree_reply_t> arbre(static_cast<xcb_query_tree_reply_t*>(repondre(seq)));
    if (!arbre) return std::nullopt;
    xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
    for (int i = xcb_query_tree_children_length(arbre.get()) - 1; i >= 0; --i)
        if (auto pid = pidDeClient(enfants[i], profondeur - 1)) return pid;
    return std::nullopt;
}

std::optional<FenetreX> FenetresX::fenetreAuPoint(int32_t x, int32_t y) {
    if (!connecter()) return std::nullopt;
    auto seq = xcb_query_tree(connexion_, racine_).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_query_tree_reply_t> arbre(static_cast<xcb_query_tree_reply_t*>(repondre(seq)));
    if (!arbre) return std::nullopt;
    xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
    const int n = xcb_query_tree_children_length(arbre.get());
    // Ask everything at once, then read from the top of the stack down.
    std::vector<unsigned int> attributs(n), geometries(n);
    for (int i = 0; i < n; ++i) {
        attributs[i] = xcb_get_window_attributes(connexion_, enfants[i]).sequence;
        geometries[i] = xcb_get_geometry(connexion_, enfants[i]).sequence;
    }
    xcb_flush(connexion_);
    std::vector<std::optional<FenetreX>> candidates(n);
    for (int i = 0; i < n; ++i) {
        Reponse<xcb_get_window_attributes_reply_t> a(
            static_cast<xcb_get_window_attributes_reply_t*>(repondre(attributs[i])));
        Reponse<xcb_get_geometry_reply_t> g(static_cast<xcb_get_geometry_reply_t*>(repondre(geometries[i])));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        const int32_t bord = 2 * g->border_width;
        FenetreX f{0, g->x, g->y, g->width + bord, g->height + bord};
        if (x >= f.x && y >= f.y && x < f.x + f.largeur && y < f.y + f.hauteur) candidates[i] = f;
    }
    for (int i = n - 1; i >= 0; --i) {
        if (!candidates[i]) continue;
        if (auto pid = pidDeClient(enfants[i], PROFONDEUR_CLIENT)) {
            candidates[i]->pid = *pid;
            return candidates[i];
        }
    }
    return std::nullopt;
}

xcb_window_t FenetresX::fenetreActive() {
    auto seq = xcb_get_property(connexion_, 0, racine_, fenetreActive_, XCB_ATOM_WINDOW, 0, 1).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_get_property_reply_t> r(static_cast<xcb_get_property_reply_t*>(repondre(seq)));
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4)
        return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
    seq = xcb_get_input_focus(connexion_).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_get_input_focus_reply_t> f(static_cast<xcb_get_input_focus_reply_t*>(repondre(seq)));
    if (!f || f->focus == XCB_NONE) return 0;
    if (f->focus != XCB_INPUT_FOCUS_POINTER_ROOT) return toplevelDe(f->focus);
    // PointerRoot, the usual state without a window manager: the keyboard goes to the
    // top-level window under the pointer.
    seq = xcb_query_pointer(connexion_, racine_).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_query_pointer_reply_t> p(static_cast<xcb_query_pointer_reply_t*>(repondre(seq)));
    return p && p->same_screen ? p->child : 0;
}

// The child of the root window that contains `fenetre`.
xcb_window_t FenetresX::toplevelDe(xcb_window_t fenetre) {
    for (int i = 0; i < 32 && fenetre; ++i) {
        auto seq = xcb_query_tree(connexion_, fenetre).sequence;
        xcb_flush(connexion_);
        Reponse<xcb_query_tree_reply_t> arbre(static_cast<xcb_query_tree_reply_t*>(repondre(seq)));
        if (!arbre) return 0;
        if (arbre->parent == racine_ || arbre->parent == 0) return fenetre;
        fenetre = arbre->parent;
    }
    return 0;
}

std::optional<int32_t> FenetresX::pidActif() {
    if (!connecter()) return std::nullopt;
    xcb_window_t f = fenetreActive();
    return f ? pidDeClient(f, PROFONDEUR_CLIENT) : std::nullopt;
}

}  // namespace tarmilo::linux_
