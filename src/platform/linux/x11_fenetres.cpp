#include "platform/linux/x11_fenetres.h"

#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace tarmilo::linux_ {
namespace {

constexpr int DELAI_X_MS = 500;       // longest wait for one reply of the X server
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

bool internerAtomes(xcb_connection_t* c, std::initializer_list<std::pair<const char*, xcb_atom_t*>> atomes) {
    std::vector<unsigned int> sequences;
    for (const auto& [nom, atome] : atomes)
        sequences.push_back(xcb_intern_atom(c, 0, std::char_traits<char>::length(nom), nom).sequence);
    xcb_flush(c);
    auto sequence = sequences.begin();
    for (const auto& [nom, atome] : atomes) {
        Reponse<xcb_intern_atom_reply_t> r(static_cast<xcb_intern_atom_reply_t*>(reponseX(c, *sequence++)));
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

bool FenetresX::connecter() {
    if (connexion_ && !xcb_connection_has_error(connexion_)) return true;
    if (connexion_) xcb_disconnect(connexion_);
    connexion_ = connecterX(racine_);
    return connexion_ &&
           internerAtomes(connexion_,
                          {{"_NET_WM_PID", &pidWm_}, {"_NET_ACTIVE_WINDOW", &fenetreActive_}, {"WM_STATE", &etatWm_}});
}

void* FenetresX::repondre(unsigned int sequence) { return reponseX(connexion_, sequence); }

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

// --- The list of windows on screen ---------------------------------------------------------
//
// The windows are those of the window manager's stacking list (_NET_CLIENT_LIST_STACKING,
// bottom to top) when an EWMH window manager runs, else the root's children (bottom to top
// too); both are read from the top. A window is listed when it is viewable (mapped, and its
// frame too), can be drawn (not input-only), meets the root window's area and is not a
// desktop window (_NET_WM_WINDOW_TYPE_DESKTOP). Its bounds are the outer edges of its border
// in root coordinates, widened by the frame the window manager announces (_NET_FRAME_EXTENTS).
//
// Round trips: one for the atoms, one for the root's lists, one to check that the window
// manager announced is alive, one for every property of every window (all asked before any
// reply is read), and one for the process of the windows that do not name theirs. A window
// that vanishes meanwhile answers errors and is left out; a property of the wrong type or
// format counts as missing.

namespace {

enum Atome : size_t {
    CLIENTS_EMPILES,
    VERIFICATION_WM,
    OPACITE,
    TYPE_FENETRE,
    ETAT_FENETRE,
    BORDS_CADRE,
    TYPE_BUREAU,
    TYPE_DOCK,
    TYPE_MENU,
    TYPE_MENU_DEROULANT,
    TYPE_MENU_SURGISSANT,
    TYPE_LISTE_DEROULANTE,
    TYPE_BULLE,
    TYPE_NOTIFICATION,
    TYPE_GLISSER,
    TYPE_NORMAL,
    TYPE_DIALOGUE,
    TYPE_UTILITAIRE,
    TYPE_BARRE_OUTILS,
    TYPE_DEMARRAGE,
    ETAT_DESSUS,
    ETAT_DESSOUS,
    NOMBRE_ATOMES,
};

constexpr std::array<const char*, NOMBRE_ATOMES> NOMS_ATOMES = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
};

using Atomes = std::array<xcb_atom_t, NOMBRE_ATOMES>;

// The layer of a window, on the scale of the macOS window levels that consumers of the list
// know (CGWindowLevel): 0 for normal windows, higher in front.
//   the first type of _NET_WM_WINDOW_TYPE that is known below decides (the list goes from the
//   most to the least specific type):
//     dock (panels, task bars)                          20   (kCGDockWindowLevel)
//     menu, dropdown menu, popup menu, combo box list  101   (kCGPopUpMenuWindowLevel)
//     tooltip, notification                            200   (kCGHelpWindowLevel)
//     drag and drop icon                               500   (kCGDraggingWindowLevel)
//     normal, dialog, utility, toolbar, splash           0   (kCGNormalWindowLevel)
//   without a known type (override-redirect windows often have none), or with a type of
//   layer 0, the state decides:
//     _NET_WM_STATE_ABOVE                                3   (kCGFloatingWindowLevel)
//     _NET_WM_STATE_BELOW                               -1   (below normal windows)
//     neither                                            0
// Desktop windows are not listed at all.
int32_t coucheDe(const std::vector<xcb_atom_t>& types, const std::vector<xcb_atom_t>& etats, const Atomes& a) {
    static constexpr std::pair<Atome, int32_t> COUCHES[] = {
        {TYPE_DOCK, 20},
        {TYPE_MENU, 101},
        {TYPE_MENU_DEROULANT, 101},
        {TYPE_MENU_SURGISSANT, 101},
        {TYPE_LISTE_DEROULANTE, 101},
        {TYPE_BULLE, 200},
        {TYPE_NOTIFICATION, 200},
        {TYPE_GLISSER, 500},
        {TYPE_NORMAL, 0},
        {TYPE_DIALOGUE, 0},
        {TYPE_UTILITAIRE, 0},
        {TYPE_BARRE_OUTILS, 0},
        {TYPE_DEMARRAGE, 0},
    };
    for (xcb_atom_t t : types) {
        auto connu =
            std::find_if(std::begin(COUCHES), std::end(COUCHES), [&](const auto& c) { return a[c.first] == t; });
        if (connu == std::end(COUCHES)) continue;
        if (connu->second != 0) return connu->second;
        break;
    }
    auto porte = [&](Atome e) { return std::find(etats.begin(), etats.end(), a[e]) != etats.end(); };
    if (porte(ETAT_DESSUS)) return 3;
    if (porte(ETAT_DESSOUS)) return -1;
    return 0;
}

// The 32-bit items of a property reply of the given type and format 32; empty otherwise.
std::vector<uint32_t> valeurs32(const xcb_get_property_reply_t* r, xcb_atom_t type) {
    if (!r || r->type != type || r->format != 32) return {};
    const auto* debut = static_cast<const uint32_t*>(xcb_get_property_value(r));
    return std::vector<uint32_t>(debut, debut + xcb_get_property_value_length(r) / 4);
}

// What is asked of each window, all at once.
struct Questions {
    unsigned int attributs, geometrie, position, pid, opacite, types, etats, bords;
};

}  // namespace

std::optional<std::vector<FenetreListee>> FenetresX::listerFenetres() {
    if (!connecter()) return std::nullopt;
    xcb_prefetch_extension_data(connexion_, &xcb_res_id);
    Atomes a{};
    {
        std::array<unsigned int, NOMBRE_ATOMES> seq{};
        for (size_t i = 0; i < NOMBRE_ATOMES; ++i)
            seq[i] =
                xcb_intern_atom(connexion_, 0, std::char_traits<char>::length(NOMS_ATOMES[i]), NOMS_ATOMES[i]).sequence;
        xcb_flush(connexion_);
        for (size_t i = 0; i < NOMBRE_ATOMES; ++i) {
            Reponse<xcb_intern_atom_reply_t> r(static_cast<xcb_intern_atom_reply_t*>(repondre(seq[i])));
            if (!r) return std::nullopt;
            a[i] = r->atom;
        }
    }

    // The root's area, its children, and what the window manager announces.
    const unsigned int seqArbre = xcb_query_tree(connexion_, racine_).sequence;
    const unsigned int seqRacine = xcb_get_geometry(connexion_, racine_).sequence;
    const unsigned int seqVerif =
        xcb_get_property(connexion_, 0, racine_, a[VERIFICATION_WM], XCB_ATOM_WINDOW, 0, 1).sequence;
    const unsigned int seqPile =
        xcb_get_property(connexion_, 0, racine_, a[CLIENTS_EMPILES], XCB_ATOM_WINDOW, 0, 1u << 20).sequence;
    xcb_flush(connexion_);
    Reponse<xcb_query_tree_reply_t> arbre(static_cast<xcb_query_tree_reply_t*>(repondre(seqArbre)));
    Reponse<xcb_get_geometry_reply_t> racine(static_cast<xcb_get_geometry_reply_t*>(repondre(seqRacine)));
    Reponse<xcb_get_property_reply_t> verif(static_cast<xcb_get_property_reply_t*>(repondre(seqVerif)));
    Reponse<xcb_get_property_reply_t> pile(static_cast<xcb_get_property_reply_t*>(repondre(seqPile)));
    if (!arbre || !racine) return std::nullopt;

    // An EWMH window manager is running when the window it names names itself in turn: a
    // window manager that ended leaves its announcement on the root behind.
    bool gestionnaire = false;
    const std::vector<uint32_t> temoin = valeurs32(verif.get(), XCB_ATOM_WINDOW);
    if (!temoin.empty() && temoin[0] != 0) {
        auto seq = xcb_get_property(connexion_, 0, temoin[0], a[VERIFICATION_WM], XCB_ATOM_WINDOW, 0, 1).sequence;
        xcb_flush(connexion_);
        Reponse<xcb_get_property_reply_t> r(static_cast<xcb_get_property_reply_t*>(repondre(seq)));
        const std::vector<uint32_t> lui = valeurs32(r.get(), XCB_ATOM_WINDOW);
        gestionnaire = !lui.empty() && lui[0] == temoin[0];
    }
    std::vector<xcb_window_t> fenetres;
    if (gestionnaire && pile && pile->type == XCB_ATOM_WINDOW && pile->format == 32) {
        fenetres = valeurs32(pile.get(), XCB_ATOM_WINDOW);
    } else {
        const xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
        fenetres.assign(enfants, enfants + xcb_query_tree_children_length(arbre.get()));
    }
    std::reverse(fenetres.begin(), fenetres.end());

    // Everything about every window, asked before any answer is read.
    std::vector<Questions> questions;
    questions.reserve(fenetres.size());
    for (xcb_window_t f : fenetres) {
        auto propriete = [&](xcb_atom_t nom, xcb_atom_t type, uint32_t longueur) {
            return xcb_get_property(connexion_, 0, f, nom, type, 0, longueur).sequence;
        };
        questions.push_back(
            {xcb_get_window_attributes(connexion_, f).sequence, xcb_get_geometry(connexion_, f).sequence,
             xcb_translate_coordinates(connexion_, f, racine_, 0, 0).sequence, propriete(pidWm_, XCB_ATOM_CARDINAL, 1),
             propriete(a[OPACITE], XCB_ATOM_CARDINAL, 1), propriete(a[TYPE_FENETRE], XCB_ATOM_ATOM, 64),
             propriete(a[ETAT_FENETRE], XCB_ATOM_ATOM, 64), propriete(a[BORDS_CADRE], XCB_ATOM_CARDINAL, 4)});
    }
    xcb_flush(connexion_);

    std::vector<FenetreListee> liste;
    const int64_t largeurEcran = racine->width, hauteurEcran = racine->height;
    for (size_t i = 0; i < fenetres.size(); ++i) {
        const Questions& q = questions[i];
        // Every reply is taken, even those of a window already left out, so that none stays
        // queued on the connection.
        Reponse<xcb_get_window_attributes_reply_t> attributs(
            static_cast<xcb_get_window_attributes_reply_t*>(repondre(q.attributs)));
        Reponse<xcb_get_geometry_reply_t> geometrie(static_cast<xcb_get_geometry_reply_t*>(repondre(q.geometrie)));
        Reponse<xcb_translate_coordinates_reply_t> position(
            static_cast<xcb_translate_coordinates_reply_t*>(repondre(q.position)));
        Reponse<xcb_get_property_reply_t> pid(static_cast<xcb_get_property_reply_t*>(repondre(q.pid)));
        Reponse<xcb_get_property_reply_t> opacite(static_cast<xcb_get_property_reply_t*>(repondre(q.opacite)));
        Reponse<xcb_get_property_reply_t> types(static_cast<xcb_get_property_reply_t*>(repondre(q.types)));
        Reponse<xcb_get_property_reply_t> etats(static_cast<xcb_get_property_reply_t*>(repondre(q.etats)));
        Reponse<xcb_get_property_reply_t> bords(static_cast<xcb_get_property_reply_t*>(repondre(q.bords)));
        if (!attributs || !geometrie || !position) continue;
        if (attributs->map_state != XCB_MAP_STATE_VIEWABLE || attributs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const std::vector<uint32_t> typesF = valeurs32(types.get(), XCB_ATOM_ATOM);
        if (std::find(typesF.begin(), typesF.end(), a[TYPE_BUREAU]) != typesF.end()) continue;

        // The outer edges of the border, then of the frame around it.
        const int64_t bord = geometrie->border_width;
        int64_t x = position->dst_x - bord, y = position->dst_y - bord;
        int64_t w = geometrie->width + 2 * bord, h = geometrie->height + 2 * bord;
        const std::vector<uint32_t> cadre = valeurs32(bords.get(), XCB_ATOM_CARDINAL);
        if (cadre.size() == 4 && std::all_of(cadre.begin(), cadre.end(), [](uint32_t v) { return v <= 0x7fff; })) {
            x -= cadre[0];
            y -= cadre[2];
            w += cadre[0] + cadre[1];
            h += cadre[2] + cadre[3];
        }
        if (x + w <= 0 || y + h <= 0 || x >= largeurEcran || y >= hauteurEcran) continue;

        FenetreListee f;
        f.numero = fenetres[i];
        f.x = static_cast<int32_t>(x);
        f.y = static_cast<int32_t>(y);
        f.largeur = static_cast<int32_t>(w);
        f.hauteur = static_cast<int32_t>(h);
        if (auto v = valeurs32(pid.get(), XCB_ATOM_CARDINAL); !v.empty()) f.pid = v[0];
        if (auto v = valeurs32(opacite.get(), XCB_ATOM_CARDINAL); !v.empty()) f.alpha = v[0] / 4294967295.0;
        f.couche = coucheDe(typesF, valeurs32(etats.get(), XCB_ATOM_ATOM), a);
        liste.push_back(f);
    }

    // The process of the windows that do not name theirs: the X resource extension knows the
    // client that made each window and, for a local client, its process.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connexion_, &xcb_res_id);
    if (res && res->present) {
        std::vector<std::pair<size_t, unsigned int>> demandes;
        for (size_t i = 0; i < liste.size(); ++i) {
            if (liste[i].pid) continue;
            xcb_res_client_id_spec_t client{liste[i].numero, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            demandes.emplace_back(i, xcb_res_query_client_ids(connexion_, 1, &client).sequence);
        }
        xcb_flush(connexion_);
        for (auto [i, seq] : demandes) {
            Reponse<xcb_res_query_client_ids_reply_t> r(static_cast<xcb_res_query_client_ids_reply_t*>(repondre(seq)));
            if (!r) continue;
            for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    liste[i].pid = *xcb_res_client_id_value_value(it.data);
                    break;
                }
            }
        }
    }
    return liste;
}

namespace {

// The name of a process: /proc/<pid>/comm without its line feed, none when unreadable.
std::optional<std::string> nomDuProcessus(uint32_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
    if (!f) return std::nullopt;
    std::string nom((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return std::nullopt;
    if (!nom.empty() && nom.back() == '\n') nom.pop_back();
    return nom;
}

}  // namespace

ListeFenetres listeFenetresX(FenetresX& x) {
    std::optional<std::vector<FenetreListee>> fenetres = x.listerFenetres();
    if (!fenetres) return std::nullopt;
    std::vector<std::optional<DictionnaireFenetre>> liste;
    liste.reserve(fenetres->size());
    std::map<uint32_t, std::optional<std::string>> noms;  // a process usually owns several windows
    for (const FenetreListee& f : *fenetres) {
        DictionnaireFenetre d;
        if (f.pid) {
            d.push_back({"kCGWindowOwnerPID", Nombre{static_cast<double>(*f.pid)}});
            auto [nom, nouveau] = noms.try_emplace(*f.pid);
            if (nouveau) nom->second = nomDuProcessus(*f.pid);
            if (nom->second) d.push_back({"kCGWindowOwnerName", *nom->second});
        }
        d.push_back({"kCGWindowNumber", Nombre{static_cast<double>(f.numero)}});
        d.push_back({"kCGWindowLayer", Nombre{static_cast<double>(f.couche)}});
        if (f.alpha) d.push_back({"kCGWindowAlpha", Nombre{*f.alpha}});
        d.push_back({"kCGWindowBounds", Rect{static_cast<double>(f.x), static_cast<double>(f.y),
                                             static_cast<double>(f.largeur), static_cast<double>(f.hauteur)}});
        liste.push_back(std::move(d));
    }
    return liste;
}

}  // namespace tarmilo::linux_
