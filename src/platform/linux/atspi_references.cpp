// Element references and their identity: objects named by their connection's unique name,
// applications named by their process, bus names resolved to their processes, and the
// messaging timeout that applies to each.
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/linux/atspi_contexte.h"

namespace tarmilo::linux_ {
namespace {

constexpr const char* CHEMIN_NUL = "/org/a11y/atspi/null";

Appel appelBusDBus(const char* methode, const std::string& nom, const char* typeReponse) {
    return {"org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus",
            methode,
            g_variant_new("(s)", nom.c_str()),
            typeReponse};
}

}  // namespace

// --- References ----------------------------------------------------------------------------------

bool estNulle(const Ref& r) { return r.bus.empty() || r.chemin == CHEMIN_NUL; }

Ref refDe(const Arg& v) {
    const Arg bus = v.membre(0), chemin = v.membre(1);
    if (v.type() != DBUS_TYPE_STRUCT || bus.type() != DBUS_TYPE_STRING || chemin.type() != DBUS_TYPE_OBJECT_PATH ||
        v.membre(2))
        return {};
    return {bus.chaine(), chemin.chaine()};
}

std::vector<Ref> refsDe(const Arg& tableau) {
    std::vector<Ref> refs;
    tableau.pourChaque([&](const Arg& v) {
        Ref r = refDe(v);
        if (!estNulle(r)) refs.push_back(std::move(r));
    });
    return refs;
}

// --- Elements ------------------------------------------------------------------------------------

bool ElementAtspi::egal(const ElementPlateforme& autre) const {
    auto* b = dynamic_cast<const ElementAtspi*>(&autre);
    return b && b->ctx == ctx && ctx->memeElement(*this, *b);
}

Element Contexte::objet(Ref r) {
    r.bus = proprietaire(r.bus);
    return std::make_shared<ElementAtspi>(shared_from_this(), Genre::Objet, 0, std::move(r));
}

Element Contexte::application(int32_t pid) {
    return std::make_shared<ElementAtspi>(shared_from_this(), Genre::Application, pid, Ref{});
}

Valeur Contexte::tableauElements(const std::vector<Ref>& refs) {
    Tableau t;
    t.reserve(refs.size());
    for (const Ref& r : refs) t.push_back(objet(r));
    return t;
}

// The unique name that owns `nom` (asked once, then remembered); `nom` itself when it is
// already unique or has no owner.
std::string Contexte::proprietaire(const std::string& nom) {
    if (nom.empty() || nom[0] == ':') return nom;
    if (auto p = proprietaires.find(nom); p != proprietaires.end()) return p->second;
    Reponse r = bus.appelerUn(appelBusDBus("GetNameOwner", nom, "(s)"), delaiGlobal);
    if (r.code != kAXErrorSuccess) return nom;
    return proprietaires[nom] = chaineDe(r.corps.enfant(0));
}

// What was learnt of the bus belongs to one connection: a new one starts afresh.
void Contexte::oublierSiReconnecte() {
    const std::string nom = bus.nomUnique();
    if (nom == connexionConnue) return;
    connexionConnue = nom;
    pidsConnexion.clear();
    pidsApplication.clear();
    busDePid.clear();
    proprietaires.clear();
    boitesAOutils.clear();
    boitesDemandees.clear();
    miroir.clear();
    porteursDeZones.clear();
    arbresSuivis.clear();
    arbresVoulus.clear();
    interfaces.clear();
    delaisBus.clear();
    passeOuverte = false;
}

AXError Contexte::resoudre(const ElementAtspi& e, Ref& sortie, bool rafraichir) {
    switch (e.genre) {
        case Genre::Objet: sortie = e.ref; return kAXErrorSuccess;
        case Genre::Application: {
            AXError code = busPourPid(e.pid, sortie.bus, rafraichir);
            sortie.chemin = RACINE;
            return code;
        }
        default: return kAXErrorIllegalArgument;
    }
}

bool Contexte::memeElement(const ElementAtspi& a, const ElementAtspi& b) {
    if (a.genre != b.genre) {
        if (a.genre == Genre::Systeme || b.genre == Genre::Systeme) return false;
        const ElementAtspi& app = a.genre == Genre::Application ? a : b;
        const ElementAtspi& obj = a.genre == Genre::Application ? b : a;
        int32_t pid = 0;
        return obj.ref.chemin == RACINE && pidConnexion(obj.ref.bus, pid) == kAXErrorSuccess && pid == app.pid;
    }
    switch (a.genre) {
        case Genre::Systeme: return true;
        case Genre::Application: return a.pid == b.pid;
        default: return a.ref == b.ref;
    }
}

// --- Timeouts ------------------------------------------------------------------------------------

double Contexte::delaiPour(const std::string& nomBus) const {
    if (auto d = delaisBus.find(nomBus); d != delaisBus.end()) return d->second;
    if (auto p = pidsConnexion.find(nomBus); p != pidsConnexion.end())
        if (auto d = delaisPid.find(p->second); d != delaisPid.end()) return d->second;
    return delaiGlobal;
}

double Contexte::delaiPid(int32_t pid) const {
    auto d = delaisPid.find(pid);
    return d != delaisPid.end() ? d->second : delaiGlobal;
}

// Forgets what was learnt of bus names that left the bus and of processes that ended, once they
// are many (twice as many as were left the last time, NOMS_CONNUS_MAX at least): an application
// that opens and closes windows or web processes for hours leaves a bus name behind each time.
void Contexte::oublierLesPartis() {
    const auto connus = [this] { return pidsConnexion.size() + proprietaires.size() + busDePid.size(); };
    if (connus() <= seuilNomsConnus) return;
    Reponse r = bus.appelerUn(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, "(as)"},
        delaiGlobal);
    if (r.code != kAXErrorSuccess) return;
    std::set<std::string> presents;
    r.corps.enfant(0).pourChaque([&](const Arg& nom) {
        if (nom.chaine()) presents.insert(nom.chaine());
    });
    const auto parti = [&](const auto& entree) { return !presents.count(entree.first); };
    std::erase_if(pidsConnexion, parti);
    std::erase_if(pidsApplication, parti);
    std::erase_if(proprietaires, parti);
    std::erase_if(boitesAOutils, parti);
    std::erase_if(boitesDemandees, parti);
    std::erase_if(delaisBus, parti);
    const auto fini = [](const auto& entree) { return ::kill(entree.first, 0) != 0 && errno == ESRCH; };
    std::erase_if(busDePid, fini);
    std::erase_if(delaisPid, fini);
    seuilNomsConnus = std::max(NOMS_CONNUS_MAX, 2 * connus());
}

// --- Processes -----------------------------------------------------------------------------------

// The process behind each bus name, asked of the bus daemon in one round.
void Contexte::apprendrePids(const std::vector<std::string>& noms, double delai) {
    std::vector<Appel> appels;
    std::vector<std::string> inconnus;
    for (const std::string& n : noms) {
        if (pidsConnexion.count(n) || n.empty() || n[0] != ':') continue;
        inconnus.push_back(n);
        appels.push_back(appelBusDBus("GetConnectionUnixProcessID", n, "(u)"));
    }
    auto reponses = bus.appeler(std::move(appels), delai);
    for (size_t i = 0; i < reponses.size(); ++i)
        if (reponses[i].code == kAXErrorSuccess)
            pidsConnexion[inconnus[i]] = static_cast<int32_t>(reponses[i].corps.enfant(0).u32().value_or(0));
}

AXError Contexte::pidConnexion(const std::string& nomBus, int32_t& pid) {
    if (!pidsConnexion.count(nomBus)) apprendrePids({nomBus}, delaiPour(nomBus));
    auto p = pidsConnexion.find(nomBus);
    if (p == pidsConnexion.end()) return bus.connecte() ? kAXErrorInvalidUIElement : kAXErrorAPIDisabled;
    pid = p->second;
    return kAXErrorSuccess;
}

// The bus name under which process `pid` registered its application.
AXError Contexte::busPourPid(int32_t pid, std::string& sortie, bool rafraichir) {
    if (!bus.connecte()) return kAXErrorAPIDisabled;
    if (!rafraichir)
        if (auto b = busDePid.find(pid); b != busDePid.end()) {
            sortie = b->second;
            return kAXErrorSuccess;
        }
    busDePid.erase(pid);
    const double delai = delaiPid(pid);
    Reponse r = bus.appelerUn(appelPour(B_ENFANTS, bureau()), delai);
    if (r.code != kAXErrorSuccess) return r.code == kAXErrorAPIDisabled ? r.code : kAXErrorCannotComplete;
    std::vector<std::string> noms;
    for (const Ref& a : refsDe(r.corps.enfant(0))) noms.push_back(a.bus);
    apprendrePids(noms, delai);
    for (const std::string& n : noms)
        if (auto p = pidsConnexion.find(n); p != pidsConnexion.end() && p->second == pid) {
            busDePid[pid] = sortie = n;
            return kAXErrorSuccess;
        }
    // Not registered: a process that is gone no longer exists; a living one did not answer.
    return ::kill(pid, 0) != 0 && errno == ESRCH ? kAXErrorInvalidUIElement : kAXErrorCannotComplete;
}

// The process of the application that shows the tree `r` belongs to: a tree embedded in
// another application's (a plug in a socket, as a web engine's content process does)
// belongs to the embedding application. The embedded tree names it either as the
// application of its objects (WebKit) or as the parent of its root (GTK plugs).
AXError Contexte::pidApplication(const Ref& r, int32_t& pid, int profondeur) {
    if (auto p = pidsApplication.find(r.bus); p != pidsApplication.end()) {
        pid = p->second;
        return kAXErrorSuccess;
    }
    if (AXError c = pidConnexion(r.bus, pid); c != kAXErrorSuccess) return c;
    std::vector<Appel> appels{{r.bus, r.chemin, ACCESSIBLE, "GetApplication", nullptr, "((so))"},
                              appelGet({r.bus, RACINE}, ACCESSIBLE, "Parent")};
    auto reponses = bus.appeler(std::move(appels), delaiPour(r.bus));
    if (AXError c = codeGlobal({reponses[0].code}); c != kAXErrorSuccess) return c;
    for (const Reponse& rep : reponses) {
        Ref hote = rep.code == kAXErrorSuccess ? refDe(rep.corps.enfant(0)) : Ref{};
        hote.bus = proprietaire(hote.bus);
        // A root whose parent is a root names the registry's desktop, not an embedding tree.
        const bool estHote = !estNulle(hote) && hote.bus != r.bus && (&rep == &reponses[0] || hote.chemin != RACINE);
        int32_t pidHote = 0;
        if (profondeur > 0 && estHote &&
            pidApplication({hote.bus, RACINE}, pidHote, profondeur - 1) == kAXErrorSuccess) {
            pid = pidHote;
            break;
        }
    }
    pidsApplication[r.bus] = pid;
    return kAXErrorSuccess;
}

}  // namespace tarmilo::linux_
