// The snapshot of a tree: during a full pass, role, title, description and children are
// served from the whole tree taken in one call (org.a11y.atspi.Cache.GetItems) when the
// application's children are read, instead of a few calls per element.
#include <algorithm>
#include <chrono>
#include <tuple>

#include "platform/linux/atspi_contexte.h"

namespace tarmilo::linux_ {
namespace {

constexpr double AGE_MAX_INSTANTANE = 2.0;    // seconds a pass may use the snapshot taken at its start
constexpr double DELAI_MIN_INSTANTANE = 1.0;  // seconds granted to the one bulk call of a pass

double maintenant() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The reply is a((so)(so)(so)iiassusau): per object its reference, its application's, its
// parent's, its index in the parent, its child count, interfaces, name, role, description
// and states.
std::unordered_map<std::string, Noeud> noeudsDe(const Variante& corps,
                                                std::unordered_map<std::string, unsigned>& interfaces) {
    std::unordered_map<std::string, Noeud> noeuds;
    Variante items = corps.enfant(0);
    if (!items || !g_variant_is_of_type(items.get(), G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"))) return noeuds;
    GVariantIter it;
    g_variant_iter_init(&it, items.get());
    const char *bus, *chemin, *busApp, *cheminApp, *busParent, *cheminParent, *nom, *description;
    gint32 index, nbEnfants;
    guint32 role;
    GVariant *ifaces, *etats;
    std::vector<std::tuple<std::string, int32_t, std::string>> liens;  // (parent, index, child)
    while (g_variant_iter_next(&it, "((&s&o)(&s&o)(&s&o)ii@as&su&s@au)", &bus, &chemin, &busApp, &cheminApp,
                               &busParent, &cheminParent, &index, &nbEnfants, &ifaces, &nom, &role,
                               &description, &etats)) {
        Noeud& n = noeuds[chemin];
        n.role = role;
        n.etats = etatsDe(etats);
        n.nom = nom;
        n.description = description;
        n.nbEnfants = nbEnfants;
        if (std::string_view(busParent) == bus) liens.emplace_back(cheminParent, index, chemin);
        interfaces[std::string(bus) + chemin] = masqueInterfaces(ifaces);
        g_variant_unref(ifaces);
        g_variant_unref(etats);
    }
    for (auto& [parent, index, enfant] : liens) {
        auto p = noeuds.find(parent);
        if (p != noeuds.end()) p->second.enfants.emplace_back(index, std::move(enfant));
    }
    for (auto& [chemin, n] : noeuds)
        std::stable_sort(n.enfants.begin(), n.enfants.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return noeuds;
}

std::vector<Ref> refsEnfants(const Noeud& n, const std::string& bus) {
    std::vector<Ref> refs;
    for (const auto& [index, chemin] : n.enfants) refs.push_back({bus, chemin});
    return refs;
}

// --- The pass ----------------------------------------------------------------------------------

void Contexte::ouvrirPasse() {
    ++generation;
    passeOuverte = true;
    debutPasse = maintenant();
}

bool Contexte::passeEnCours() const { return passeOuverte && maintenant() - debutPasse < AGE_MAX_INSTANTANE; }

// The whole tree served by `nomBus`, in one call given more time than the others.
Reponse Contexte::demanderArbre(const std::string& nomBus) {
    return bus.appelerUn({nomBus, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr,
                          "(a((so)(so)(so)iiassusau))"},
                         std::max(delaiPour(nomBus), DELAI_MIN_INSTANTANE));
}

// The snapshot of `nomBus` for the pass in progress, taken now if this pass has none yet.
const Instantane* Contexte::instantane(const std::string& nomBus) {
    if (!passeEnCours()) return nullptr;
    Instantane& i = instantanes[nomBus];
    if (i.generation != generation) {
        Reponse r = demanderArbre(nomBus);
        i.generation = generation;
        i.valide = r.code == kAXErrorSuccess;
        i.noeuds = i.valide ? noeudsDe(r.corps, interfaces) : decltype(i.noeuds){};
    }
    return i.valide ? &i : nullptr;
}

// --- Reads it serves -----------------------------------------------------------------------------

// Reads `noms` of `r` from the snapshot; false when the snapshot cannot answer them all.
bool Contexte::lireInstantane(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie) {
    if (!std::all_of(noms.begin(), noms.end(), servableParInstantane)) return false;
    const Instantane* i = instantane(r.bus);
    if (!i) return false;
    auto n = i->noeuds.find(r.chemin);
    if (n == i->noeuds.end()) return false;
    const Noeud& noeud = n->second;
    for (const std::string& nom : noms) {
        if (nom == "AXRole" || nom == "AXSubrole") {
            sortie.push_back(valeurDeRole(nom, noeud.role, noeud.etats));
        } else if (nom == "AXTitle") {
            sortie.push_back(noeud.nom);
        } else if (nom == "AXDescription") {
            sortie.push_back(noeud.description);
        } else if (!enfantsInstantane(r, noeud, sortie)) {
            return false;
        }
    }
    return true;
}

// The children of `r`: from the snapshot when it holds them all; false when asking for them
// found the application gone or silent.
bool Contexte::enfantsInstantane(const Ref& r, const Noeud& noeud, Tableau& sortie) {
    if (static_cast<int32_t>(noeud.enfants.size()) == noeud.nbEnfants) {
        sortie.push_back(tableauElements(refsEnfants(noeud, r.bus)));
        return true;
    }
    // Children the snapshot does not hold (an embedded tree, a parent that manages its
    // descendants, or a bridge that does not count them): ask for them.
    std::vector<Ref> refs;
    AXError c = enfantsVivants(r, noeud.nbEnfants, refs);
    if (codeGlobal({c}) != kAXErrorSuccess) return false;
    sortie.push_back(c == kAXErrorSuccess ? tableauElements(refs) : erreur(c));
    return true;
}

}  // namespace tarmilo::linux_
