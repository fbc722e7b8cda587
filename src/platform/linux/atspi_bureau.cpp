// What is known at the level of an application or of the whole desktop (atspi_bureau.h).
#include <algorithm>
#include <cmath>

#include "platform/linux/atspi_bureau.h"
#include "platform/linux/atspi_roles.h"

namespace tarmilo::linux_ {
namespace {

constexpr int PROFONDEUR_POINT = 64;          // most levels descended by a hit test
constexpr int PROFONDEUR_FOCUS = 64;          // most levels descended looking for a focused child
constexpr size_t PRISES_MAX = 32;             // most embedded trees looked into per tree
constexpr size_t ELEMENTS_PRISES_MAX = 2000;  // most elements of a tree asked whether they embed one
constexpr double DELAI_MIN_ARBRE = 1.0;       // seconds granted to the one call that lists a whole tree

// org.a11y.atspi.Collection.GetMatches on `racine` with a rule on states alone, in canonical
// order (an element before its descendants), over the whole tree below `racine`. `etats` is the
// state bit field the rule names; `correspondance` how to match it (ATSPI_Collection_MATCH_ALL:
// every state named is set; ATSPI_Collection_MATCH_EMPTY with no state named: the element has
// no state at all). The application walks its own tree and sends back references only.
Appel correspondances(const Ref& racine, Etats etats, AtspiCollectionMatchType correspondance) {
    GVariantBuilder rien, aucunRole, aucuneInterface, champs;
    g_variant_builder_init(&rien, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_init(&aucunRole, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&aucuneInterface, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&champs, G_VARIANT_TYPE("ai"));
    for (uint32_t mot : etats.mots) g_variant_builder_add(&champs, "i", static_cast<gint32>(mot));
    GVariant* regle = g_variant_new("(aiia{ss}iaiiasib)", &champs, static_cast<gint32>(correspondance), &rien,
                                    static_cast<gint32>(ATSPI_Collection_MATCH_ALL), &aucunRole,
                                    static_cast<gint32>(ATSPI_Collection_MATCH_ALL), &aucuneInterface,
                                    static_cast<gint32>(ATSPI_Collection_MATCH_ALL), FALSE);
    return {racine.bus,
            racine.chemin,
            "org.a11y.atspi.Collection",
            "GetMatches",
            g_variant_new("(@(aiia{ss}iaiiasib)uib)", regle,
                          static_cast<guint32>(ATSPI_Collection_SORT_ORDER_CANONICAL), 0, TRUE),
            "(a(so))"};
}

Etats seulement(AtspiStateType s) {
    Etats e;
    e.mots[s / 32] = 1u << (s % 32);
    return e;
}

}  // namespace

// --- Application level ---------------------------------------------------------------------------

// The application's children that are windows, in the application's order: during a pass,
// as the mirror has them.
AXError Bureau::fenetres(const Ref& app, std::vector<Ref>& sortie) {
    std::optional<std::vector<Ref>> fen = miroir_.fenetres(app);
    if (!fen) return fenetresEnDirect(app, sortie);
    sortie = std::move(*fen);
    return kAXErrorSuccess;
}

AXError Bureau::fenetresEnDirect(const Ref& app, std::vector<Ref>& sortie) {
    Reponse e = bus_.appelerUn(appelPour(B_ENFANTS, app), annuaire_.delai(app));
    if (e.code != kAXErrorSuccess) return e.code;
    std::vector<Ref> refs = refsDe(e.corps.enfant(0));
    auto reponses = appels_.appelerChacun(B_ROLE, refs);
    sortie.clear();
    for (size_t i = 0; i < refs.size(); ++i)
        if (reponses[i].code == kAXErrorSuccess &&
            estFenetre(reponses[i].corps.enfant(0).u32().value_or(ATSPI_ROLE_INVALID)))
            sortie.push_back(refs[i]);
    return kAXErrorSuccess;
}

AXError Bureau::focalise(const std::string& nomBus, Ref& sortie) {
    return focaliseDans({nomBus, RACINE}, sortie, PROFONDEUR_PLUGS);
}

// The innermost focused element of the tree whose root is `racine`. The tree is asked for its
// focused elements in one request: the last of them in canonical order is the innermost. A
// focused element that embeds another tree (a socket) hands over to that tree. A toolkit may
// leave the socket itself without the focused state (WebKitGTK's view has no state at all, and
// no rule of the request finds it): only when the tree shows no focused element are the trees
// embedded in it looked into, unless it is the content of a web engine's process (a tree whose root
// is no application root): that embeds none, and listing its elements would ask each of the
// thousands of a big page. A tree that cannot answer the request is descended from its root
// through its focused children.
AXError Bureau::focaliseDans(const Ref& racine, Ref& sortie, int profondeur) {
    const double delai = annuaire_.delai(racine);
    if (!appels_.offreCollection(racine)) return focaliseParEtats(racine, sortie, profondeur);
    Reponse r =
        bus_.appelerUn(correspondances(racine, seulement(ATSPI_STATE_FOCUSED), ATSPI_Collection_MATCH_ALL), delai);
    if (AXError c = codeGlobal({r.code}); c != kAXErrorSuccess) return c;
    if (r.code != kAXErrorSuccess) return focaliseParEtats(racine, sortie, profondeur);
    std::vector<Ref> focalises = refsDe(r.corps.enfant(0));
    if (!focalises.empty()) {
        sortie = focalises.back();
        Ref dedans = profondeur > 0 ? plugDe(sortie) : Ref{};
        if (!estNulle(dedans) && focaliseDans(dedans, dedans, profondeur - 1) == kAXErrorSuccess) sortie = dedans;
        return kAXErrorSuccess;
    }
    if (profondeur <= 0 || racine.chemin != RACINE) return kAXErrorNoValue;
    for (const Ref& dedans : arbresEmbarques(racine))
        if (focaliseDans(dedans, sortie, profondeur - 1) == kAXErrorSuccess) return kAXErrorSuccess;
    return kAXErrorNoValue;
}

// The roots of the trees embedded in the tree of `racine` (at most PRISES_MAX), as it is now:
// every element of the tree is listed by one request (an empty rule matches them all), then
// asked for its children and its child count in one batch. An element whose only child lives
// on another connection embeds that child's tree; so may one that lists fewer children than it
// counts (a socket whose embedded root is found by index).
std::vector<Ref> Bureau::arbresEmbarques(const Ref& racine) {
    const double delai = std::max(annuaire_.delai(racine), DELAI_MIN_ARBRE);
    if (!appels_.offreCollection(racine)) return {};
    Reponse r = bus_.appelerUn(correspondances(racine, Etats{}, ATSPI_Collection_MATCH_ALL), delai);
    std::vector<Ref> elements = r.code == kAXErrorSuccess ? refsDe(r.corps.enfant(0)) : std::vector<Ref>{};
    if (elements.size() > ELEMENTS_PRISES_MAX) elements.resize(ELEMENTS_PRISES_MAX);
    std::vector<Demande> demandes;
    for (const Ref& e : elements) {
        demandes.push_back({e, B_ENFANTS});
        demandes.push_back({e, B_PROPRIETES});
    }
    const std::vector<Reponse> reponses = appels_.appelerBesoins(demandes, delai);
    std::vector<Ref> racines;
    for (size_t i = 0; i < elements.size() && racines.size() < PRISES_MAX; ++i) {
        const Reponse& enfants = reponses[2 * i];
        const Reponse& proprietes = reponses[2 * i + 1];
        if (enfants.code != kAXErrorSuccess || proprietes.code != kAXErrorSuccess) continue;
        std::vector<Ref> refs = refsDe(enfants.corps.enfant(0));
        if (static_cast<int32_t>(refs.size()) < nombreEnfants(proprietes.corps.enfant(0).entree("ChildCount")))
            refs = {plugDe(elements[i])};
        if (refs.size() == 1 && refs[0].bus != racine.bus && !estNulle(refs[0])) racines.push_back(refs[0]);
    }
    return racines;
}

// Down from `racine` through the child that has the focused state, as long as there is one (a
// root without the state passes the focus on to its focused child); a socket met on the way
// hands over to the tree embedded in it.
AXError Bureau::focaliseParEtats(const Ref& racine, Ref& sortie, int profondeur) {
    Ref ici = racine;
    bool trouve = false;
    for (int niveau = 0; niveau < PROFONDEUR_FOCUS; ++niveau) {
        std::vector<Ref> enfants;
        if (AXError c = appels_.enfantsVivants(ici, -1, enfants); c != kAXErrorSuccess) {
            if (!trouve) return c;
            break;
        }
        if (enfants.size() == 1 && enfants[0].bus != ici.bus) {
            Ref dedans;
            if (profondeur > 0 && focaliseDans(enfants[0], dedans, profondeur - 1) == kAXErrorSuccess) {
                sortie = dedans;
                return kAXErrorSuccess;
            }
            break;
        }
        auto etats = appels_.appelerChacun(B_ETATS, enfants);
        size_t i = 0;
        while (i < enfants.size() &&
               !(etats[i].code == kAXErrorSuccess && etatsDe(etats[i].corps.enfant(0)).a(ATSPI_STATE_FOCUSED)))
            ++i;
        if (i == enfants.size()) break;
        ici = enfants[i];
        trouve = true;
    }
    if (!trouve) return kAXErrorNoValue;
    sortie = ici;
    return kAXErrorSuccess;
}

// --- The desktop ---------------------------------------------------------------------------------

std::optional<int32_t> Bureau::pidAuPremierPlan() {
    if (auto pid = x11_.pidActif()) return pid;
    auto fen = fenetresDuBureau();
    if (!fen) return std::nullopt;
    auto etats = appels_.appelerChacun(B_ETATS, *fen);
    for (size_t i = 0; i < fen->size(); ++i) {
        if (etats[i].code != kAXErrorSuccess || !etatsDe(etats[i].corps.enfant(0)).a(ATSPI_STATE_ACTIVE)) continue;
        int32_t pid = 0;
        if (annuaire_.pidConnexion((*fen)[i].bus, pid) == kAXErrorSuccess) return pid;
    }
    return std::nullopt;
}

// The children of every registered application (their top-level windows); none when the
// registry does not answer.
std::optional<std::vector<Ref>> Bureau::fenetresDuBureau() {
    Reponse r = bus_.appelerUn(appelPour(B_ENFANTS, bureau()), annuaire_.delaiGlobal());
    if (r.code != kAXErrorSuccess) return std::nullopt;
    std::vector<Ref> apps = refsDe(r.corps.enfant(0));
    auto enfants = appels_.appelerChacun(B_ENFANTS, apps);
    std::vector<Ref> fen;
    for (size_t i = 0; i < apps.size(); ++i)
        if (enfants[i].code == kAXErrorSuccess)
            for (Ref& f : refsDe(enfants[i].corps.enfant(0))) fen.push_back(std::move(f));
    return fen;
}

// --- Hit test ------------------------------------------------------------------------------------

namespace {

// The pixel holding a screen coordinate; none beyond the 32-bit coordinates of X and AT-SPI,
// where nothing lies.
std::optional<int32_t> pixel(float v) {
    const double p = std::floor(static_cast<double>(v));
    if (!(p >= INT32_MIN && p <= INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(p);
}

}  // namespace

AXError Bureau::auPoint(float x, float y, int32_t& pid, Ref& sortie) {
    const std::optional<int32_t> px = pixel(x), py = pixel(y);
    if (!px || !py) return kAXErrorNoValue;
    auto fenetreX = x11_.fenetreAuPoint(*px, *py);
    if (!fenetreX) return kAXErrorNoValue;
    pid = fenetreX->pid;
    sortie = {};
    std::string b;
    AXError code = annuaire_.busPourPid(fenetreX->pid, b, false);
    if (code == kAXErrorInvalidUIElement) code = annuaire_.busPourPid(fenetreX->pid, b, true);
    // An application without accessibility still owns the point.
    if (code != kAXErrorSuccess) return kAXErrorSuccess;
    Ref fenetre;
    code = fenetreAccessible({b, RACINE}, *fenetreX, fenetre);
    if (code == kAXErrorSuccess) sortie = descendre(fenetre, *px, *py);
    return code;
}

// The application's window matching the X window (the one of the closest extents that
// contains the point).
AXError Bureau::fenetreAccessible(const Ref& app, const FenetreX& fx, Ref& sortie) {
    Reponse enfants = bus_.appelerUn(appelPour(B_ENFANTS, app), annuaire_.delai(app));
    if (enfants.code != kAXErrorSuccess) return enfants.code;
    std::vector<Ref> fen = refsDe(enfants.corps.enfant(0));
    auto etendues = appels_.appelerChacun(B_ETENDUE, fen);
    std::optional<int64_t> meilleur;
    for (size_t i = 0; i < fen.size(); ++i) {
        if (etendues[i].code != kAXErrorSuccess) continue;
        const Etendue e = etendueDe(etendues[i].corps.enfant(0));
        if (e.largeur <= 0 || e.hauteur <= 0) continue;
        const int64_t ecart = ecartEtendue(e, fx);
        if (!meilleur || ecart < *meilleur) {
            meilleur = ecart;
            sortie = fen[i];
        }
    }
    return meilleur ? kAXErrorSuccess : kAXErrorNoValue;
}

int64_t ecartEtendue(const Etendue& e, const FenetreX& f) {
    const auto distance = [](int64_t a, int64_t b) { return a > b ? a - b : b - a; };
    return distance(e.x, f.x) + distance(e.y, f.y) + distance(e.largeur, f.largeur) + distance(e.hauteur, f.hauteur);
}

// The deepest element at the point below `ici`, crossing into embedded trees.
Ref Bureau::descendre(Ref ici, int32_t x, int32_t y) {
    for (int i = 0; i < PROFONDEUR_POINT; ++i) {
        Reponse r = bus_.appelerUn({ici.bus, ici.chemin, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                                    g_variant_new("(iiu)", x, y, ATSPI_COORD_TYPE_SCREEN), "((so))"},
                                   annuaire_.delai(ici));
        Ref suivant = r.code == kAXErrorSuccess ? refDe(r.corps.enfant(0)) : Ref{};
        if (estNulle(suivant)) suivant = plugDe(ici);
        if (estNulle(suivant) || suivant == ici) return ici;
        ici = std::move(suivant);
    }
    return ici;
}

// The root of the tree embedded in `r` when `r` is a socket, else a null reference.
Ref Bureau::plugDe(const Ref& r) {
    std::vector<Ref> refs;
    appels_.enfantsVivants(r, -1, refs);
    return refs.size() == 1 && refs[0].bus != r.bus ? refs[0] : Ref{};
}

}  // namespace tarmilo::linux_
