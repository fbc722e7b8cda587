#include "platform/linux/x11_liste_fenetres.h"

#include <xcb/res.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace tarmilo::linux_ {

// The windows are those of the window manager's stacking list (_NET_CLIENT_LIST_STACKING,
// bottom to top) when an EWMH window manager runs, else the root's children (bottom to top
// too); both are read from the top. A window is listed when it is viewable (mapped, and its
// frame too), can be drawn (not input-only), meets the root window's area and is not a
// desktop window (_NET_WM_WINDOW_TYPE_DESKTOP). Its bounds are the outer edges of its border
// in root coordinates, widened by the frame the window manager announces (_NET_FRAME_EXTENTS).
//
// Round trips: on a new connection one for the atom _NET_WM_PID; then one for the atoms of the
// list, one for the root's lists, one to check that the window manager announced is alive, one
// for every property of every window (all asked before any reply is read), and one for the
// process of the windows that do not name theirs. A window that vanishes meanwhile answers
// errors and is left out; a property of the wrong type, format or size counts as missing.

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

// The atoms of the list; none when a reply did not come.
std::optional<Atomes> atomesDeLaListe(xcb_connection_t* c) {
    Atomes a{};
    AtomesNommes noms;
    for (size_t i = 0; i < NOMBRE_ATOMES; ++i) noms.emplace_back(NOMS_ATOMES[i], &a[i]);
    if (!internerAtomes(c, noms)) return std::nullopt;
    return a;
}

// The top-level windows, front-most first, and the root window's area.
struct Pile {
    std::vector<xcb_window_t> fenetres;
    int64_t largeur = 0, hauteur = 0;
};

std::optional<Pile> pileDesFenetres(const ConnexionX& x, const Atomes& a) {
    const xcb_window_t racine = x.racine();
    auto arbre = x.demander(xcb_query_tree, xcb_query_tree_reply, racine);
    auto geometrie = x.demander(xcb_get_geometry, xcb_get_geometry_reply, racine);
    auto verif =
        x.demander(xcb_get_property, xcb_get_property_reply, 0, racine, a[VERIFICATION_WM], XCB_ATOM_WINDOW, 0, 1);
    auto empiles = x.demander(xcb_get_property, xcb_get_property_reply, 0, racine, a[CLIENTS_EMPILES], XCB_ATOM_WINDOW,
                              0, 1u << 20);
    auto enfantsRacine = arbre.reponse();
    auto aire = geometrie.reponse();
    auto temoin = verif.reponse();
    auto clients = empiles.reponse();
    if (!enfantsRacine || !aire) return std::nullopt;

    // An EWMH window manager is running when the window it names names itself in turn: a
    // window manager that ended leaves its announcement on the root behind.
    bool gestionnaire = false;
    const std::vector<uint32_t> nomme = valeurs32(temoin.get(), XCB_ATOM_WINDOW);
    if (!nomme.empty() && nomme[0] != 0) {
        auto r =
            x.demander(xcb_get_property, xcb_get_property_reply, 0, nomme[0], a[VERIFICATION_WM], XCB_ATOM_WINDOW, 0, 1)
                .reponse();
        const std::vector<uint32_t> lui = valeurs32(r.get(), XCB_ATOM_WINDOW);
        gestionnaire = !lui.empty() && lui[0] == nomme[0];
    }
    Pile p{{}, aire->width, aire->height};
    if (gestionnaire && clients && clients->type == XCB_ATOM_WINDOW && clients->format == 32) {
        p.fenetres = valeurs32(clients.get(), XCB_ATOM_WINDOW);
    } else {
        const xcb_window_t* enfants = xcb_query_tree_children(enfantsRacine.get());
        p.fenetres.assign(enfants, enfants + xcb_query_tree_children_length(enfantsRacine.get()));
    }
    std::reverse(p.fenetres.begin(), p.fenetres.end());
    return p;
}

// What is asked of each window, all at once.
struct Questions {
    DemandeX<xcb_get_window_attributes_reply_t> attributs;
    DemandeX<xcb_get_geometry_reply_t> geometrie;
    DemandeX<xcb_translate_coordinates_reply_t> position;
    DemandeX<xcb_get_property_reply_t> pid, opacite, types, etats, bords;
};

Questions questionner(const ConnexionX& x, xcb_window_t f, xcb_atom_t pidWm, const Atomes& a) {
    auto propriete = [&](xcb_atom_t nom, xcb_atom_t type, uint32_t longueur) {
        return x.demander(xcb_get_property, xcb_get_property_reply, 0, f, nom, type, 0, longueur);
    };
    return {x.demander(xcb_get_window_attributes, xcb_get_window_attributes_reply, f),
            x.demander(xcb_get_geometry, xcb_get_geometry_reply, f),
            x.demander(xcb_translate_coordinates, xcb_translate_coordinates_reply, f, x.racine(), 0, 0),
            propriete(pidWm, XCB_ATOM_CARDINAL, 1),
            propriete(a[OPACITE], XCB_ATOM_CARDINAL, 1),
            propriete(a[TYPE_FENETRE], XCB_ATOM_ATOM, 64),
            propriete(a[ETAT_FENETRE], XCB_ATOM_ATOM, 64),
            propriete(a[BORDS_CADRE], XCB_ATOM_CARDINAL, 4)};
}

// Window `f` as listed, from the answers to `q`; none when it is not listed.
std::optional<FenetreListee> fenetreListee(xcb_window_t f, const Questions& q, const Atomes& a, const Pile& pile) {
    // Every reply is taken, even those of a window already left out, so that none stays
    // queued on the connection.
    auto attributs = q.attributs.reponse();
    auto geometrie = q.geometrie.reponse();
    auto position = q.position.reponse();
    auto pid = q.pid.reponse();
    auto opacite = q.opacite.reponse();
    auto types = q.types.reponse();
    auto etats = q.etats.reponse();
    auto bords = q.bords.reponse();
    if (!attributs || !geometrie || !position) return std::nullopt;
    if (attributs->map_state != XCB_MAP_STATE_VIEWABLE || attributs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    const std::vector<uint32_t> typesF = valeurs32(types.get(), XCB_ATOM_ATOM);
    if (std::find(typesF.begin(), typesF.end(), a[TYPE_BUREAU]) != typesF.end()) return std::nullopt;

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
    if (x + w <= 0 || y + h <= 0 || x >= pile.largeur || y >= pile.hauteur) return std::nullopt;

    FenetreListee l;
    l.numero = f;
    l.x = static_cast<int32_t>(x);
    l.y = static_cast<int32_t>(y);
    l.largeur = static_cast<int32_t>(w);
    l.hauteur = static_cast<int32_t>(h);
    // A process property of more than one number is no process (the X server's answer is asked).
    if (auto v = valeurs32(pid.get(), XCB_ATOM_CARDINAL); !v.empty() && pid->bytes_after == 0) l.pid = v[0];
    if (auto v = valeurs32(opacite.get(), XCB_ATOM_CARDINAL); !v.empty()) l.alpha = v[0] / 4294967295.0;
    l.couche = coucheDe(typesF, valeurs32(etats.get(), XCB_ATOM_ATOM), a);
    return l;
}

// The process of the windows that do not name theirs: the X resource extension knows the
// client that made each window and, for a local client, its process.
void completerPids(const ConnexionX& x, std::vector<FenetreListee>& liste) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(x.get(), &xcb_res_id);
    if (!res || !res->present) return;
    std::vector<std::pair<size_t, DemandeX<xcb_res_query_client_ids_reply_t>>> demandes;
    for (size_t i = 0; i < liste.size(); ++i) {
        if (liste[i].pid) continue;
        xcb_res_client_id_spec_t client{liste[i].numero, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        demandes.emplace_back(i, x.demander(xcb_res_query_client_ids, xcb_res_query_client_ids_reply, 1, &client));
    }
    for (const auto& [i, demande] : demandes) {
        auto r = demande.reponse();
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

}  // namespace

std::optional<std::vector<FenetreListee>> FenetresEcranX::lister() {
    if (!x_.assurer({{"_NET_WM_PID", &pidWm_}})) return std::nullopt;
    xcb_prefetch_extension_data(x_.get(), &xcb_res_id);
    const std::optional<Atomes> a = atomesDeLaListe(x_.get());
    if (!a) return std::nullopt;
    const std::optional<Pile> pile = pileDesFenetres(x_, *a);
    if (!pile) return std::nullopt;
    // Everything about every window, asked before any answer is read.
    std::vector<Questions> questions;
    questions.reserve(pile->fenetres.size());
    for (xcb_window_t f : pile->fenetres) questions.push_back(questionner(x_, f, pidWm_, *a));
    std::vector<FenetreListee> liste;
    for (size_t i = 0; i < pile->fenetres.size(); ++i)
        if (auto f = fenetreListee(pile->fenetres[i], questions[i], *a, *pile)) liste.push_back(*f);
    completerPids(x_, liste);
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

ListeFenetres listeFenetresX(FenetresEcranX& x) {
    std::optional<std::vector<FenetreListee>> fenetres = x.lister();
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
