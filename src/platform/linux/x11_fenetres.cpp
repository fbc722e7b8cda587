#include "platform/linux/x11_fenetres.h"

#include <algorithm>
#include <vector>

namespace tarmilo::linux_ {
namespace {

constexpr int PROFONDEUR_CLIENT = 3;  // levels searched below a frame for the client window

}  // namespace

bool FenetresX::connecter() { return x_.assurer({{"_NET_WM_PID", &pidWm_}, {"_NET_ACTIVE_WINDOW", &fenetreActive_}}); }

std::optional<int32_t> FenetresX::pidDeFenetre(xcb_window_t fenetre) {
    auto r =
        x_.demander(xcb_get_property, xcb_get_property_reply, 0, fenetre, pidWm_, XCB_ATOM_CARDINAL, 0, 1).reponse();
    // A property of the wrong format or size (more than one number) names no process.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4 || r->bytes_after != 0) return std::nullopt;
    return static_cast<int32_t>(*static_cast<uint32_t*>(xcb_get_property_value(r.get())));
}

// The process of a top-level window: its own _NET_WM_PID, or that of the client window a
// reparenting window manager put inside it.
std::optional<int32_t> FenetresX::pidDeClient(xcb_window_t fenetre, int profondeur) {
    if (auto pid = pidDeFenetre(fenetre)) return pid;
    if (profondeur == 0) return std::nullopt;
    auto arbre = x_.demander(xcb_query_tree, xcb_query_tree_reply, fenetre).reponse();
    if (!arbre) return std::nullopt;
    xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
    for (int i = xcb_query_tree_children_length(arbre.get()) - 1; i >= 0; --i)
        if (auto pid = pidDeClient(enfants[i], profondeur - 1)) return pid;
    return std::nullopt;
}

std::optional<FenetreX> FenetresX::fenetreAuPoint(int32_t x, int32_t y) {
    if (!connecter()) return std::nullopt;
    auto arbre = x_.demander(xcb_query_tree, xcb_query_tree_reply, x_.racine()).reponse();
    if (!arbre) return std::nullopt;
    xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
    const size_t n = static_cast<size_t>(std::max(0, xcb_query_tree_children_length(arbre.get())));
    // Ask everything at once, then read from the top of the stack down.
    struct Questions {
        DemandeX<xcb_get_window_attributes_reply_t> attributs;
        DemandeX<xcb_get_geometry_reply_t> geometrie;
    };
    std::vector<Questions> questions;
    questions.reserve(n);
    for (size_t i = 0; i < n; ++i)
        questions.push_back({x_.demander(xcb_get_window_attributes, xcb_get_window_attributes_reply, enfants[i]),
                             x_.demander(xcb_get_geometry, xcb_get_geometry_reply, enfants[i])});
    std::vector<std::optional<FenetreX>> candidates(n);
    for (size_t i = 0; i < n; ++i) {
        auto a = questions[i].attributs.reponse();
        auto g = questions[i].geometrie.reponse();
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        const int32_t bord = 2 * g->border_width;
        FenetreX f{0, g->x, g->y, g->width + bord, g->height + bord};
        if (x >= f.x && y >= f.y && x < f.x + f.largeur && y < f.y + f.hauteur) candidates[i] = f;
    }
    for (size_t i = n; i-- > 0;) {
        if (!candidates[i]) continue;
        if (auto pid = pidDeClient(enfants[i], PROFONDEUR_CLIENT)) {
            candidates[i]->pid = *pid;
            return candidates[i];
        }
    }
    return std::nullopt;
}

xcb_window_t FenetresX::fenetreActive() {
    const xcb_window_t racine = x_.racine();
    auto r = x_.demander(xcb_get_property, xcb_get_property_reply, 0, racine, fenetreActive_, XCB_ATOM_WINDOW, 0, 1)
                 .reponse();
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4)
        return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
    auto f = x_.demander(xcb_get_input_focus, xcb_get_input_focus_reply).reponse();
    if (!f || f->focus == XCB_NONE) return 0;
    if (f->focus != XCB_INPUT_FOCUS_POINTER_ROOT) return toplevelDe(f->focus);
    // PointerRoot, the usual state without a window manager: the keyboard goes to the
    // top-level window under the pointer.
    auto p = x_.demander(xcb_query_pointer, xcb_query_pointer_reply, racine).reponse();
    return p && p->same_screen ? p->child : 0;
}

// The child of the root window that contains `fenetre`.
xcb_window_t FenetresX::toplevelDe(xcb_window_t fenetre) {
    for (int i = 0; i < 32 && fenetre; ++i) {
        auto arbre = x_.demander(xcb_query_tree, xcb_query_tree_reply, fenetre).reponse();
        if (!arbre) return 0;
        if (arbre->parent == x_.racine() || arbre->parent == 0) return fenetre;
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
