// The bus names behind the elements (atspi_annuaire.h): their processes, owners and toolkits, asked
// of the bus daemon and of the applications once each, and the messaging timeouts.
#include "platform/linux/atspi_annuaire.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <set>

#include "access/plateforme.h"
#include "platform/linux/atspi_besoins.h"
#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {
namespace {

constexpr double RELANCE_BOITE = 2.0;  // seconds before a toolkit not told in time is asked again

Appel appelBusDBus(const char* methode, const std::string& nom, const char* typeReponse) {
    return {"org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus",
            methode,
            g_variant_new("(s)", nom.c_str()),
            typeReponse};
}

Appel appelBoiteAOutils(const Ref& application) {
    return appelGet(application, "org.a11y.atspi.Application", "ToolkitName");
}

// A reply that did not come (no answer in time, or no bus): the question stays open.
bool pasATemps(AXError code) { return code == kAXErrorCannotComplete || code == kAXErrorAPIDisabled; }

}  // namespace

void Annuaire::oublier() {
    pidsConnexion_.clear();
    pidsApplication_.clear();
    busDePid_.clear();
    proprietaires_.clear();
    boitesAOutils_.clear();
    boitesDemandees_.clear();
    delaisObjets_.clear();
}

// Forgets what was learnt of bus names that left the bus and of processes that ended, once they
// are many (twice as many as were left the last time, NOMS_CONNUS_MAX at least): an application
// that opens and closes windows or web processes for hours leaves a bus name behind each time.
void Annuaire::oublierLesPartis() {
    const auto connus = [this] { return pidsConnexion_.size() + proprietaires_.size() + busDePid_.size(); };
    if (connus() <= seuilNomsConnus_) return;
    Reponse r = bus_.appelerUn(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, "(as)"},
        delaiGlobal_);
    if (r.code != kAXErrorSuccess) return;
    std::set<std::string> presents;
    r.corps.enfant(0).pourChaque([&](const Arg& nom) {
        if (nom.chaine()) presents.insert(nom.chaine());
    });
    const auto parti = [&](const auto& entree) { return !presents.count(entree.first); };
    std::erase_if(pidsConnexion_, parti);
    std::erase_if(pidsApplication_, parti);
    std::erase_if(proprietaires_, parti);
    std::erase_if(boitesAOutils_, parti);
    std::erase_if(boitesDemandees_, parti);
    std::erase_if(delaisObjets_, parti);
    const auto fini = [](const auto& entree) { return ::kill(entree.first, 0) != 0 && errno == ESRCH; };
    std::erase_if(busDePid_, fini);
    std::erase_if(delaisPid_, fini);
    seuilNomsConnus_ = std::max(NOMS_CONNUS_MAX, 2 * connus());
}

size_t Annuaire::taille() const {
    return pidsConnexion_.size() + pidsApplication_.size() + busDePid_.size() + proprietaires_.size() +
           boitesAOutils_.size() + boitesDemandees_.size() + delaisPid_.size() + delaisObjets_.size();
}

// --- Owners and processes ------------------------------------------------------------------------

std::string Annuaire::proprietaire(const std::string& nom) {
    if (nom.empty() || nom[0] == ':') return nom;
    if (auto p = proprietaires_.find(nom); p != proprietaires_.end()) return p->second;
    Reponse r = bus_.appelerUn(appelBusDBus("GetNameOwner", nom, "(s)"), delaiGlobal_);
    if (r.code != kAXErrorSuccess) return nom;
    return proprietaires_[nom] = chaineDe(r.corps.enfant(0));
}

// The process behind each bus name, asked of the bus daemon in one round.
void Annuaire::apprendrePids(const std::vector<std::string>& noms, double delai) {
    std::vector<Appel> appels;
    std::vector<std::string> inconnus;
    for (const std::string& n : noms) {
        if (pidsConnexion_.count(n) || n.empty() || n[0] != ':') continue;
        inconnus.push_back(n);
        appels.push_back(appelBusDBus("GetConnectionUnixProcessID", n, "(u)"));
    }
    auto reponses = bus_.appeler(std::move(appels), delai);
    for (size_t i = 0; i < reponses.size(); ++i)
        if (reponses[i].code == kAXErrorSuccess)
            pidsConnexion_[inconnus[i]] = static_cast<int32_t>(reponses[i].corps.enfant(0).u32().value_or(0));
}

AXError Annuaire::pidConnexion(const std::string& nomBus, int32_t& pid) {
    if (!pidsConnexion_.count(nomBus)) apprendrePids({nomBus}, delaiGlobal_);
    auto p = pidsConnexion_.find(nomBus);
    if (p == pidsConnexion_.end()) return bus_.connecte() ? kAXErrorInvalidUIElement : kAXErrorAPIDisabled;
    pid = p->second;
    return kAXErrorSuccess;
}

AXError Annuaire::busPourPid(int32_t pid, std::string& sortie, bool rafraichir) {
    if (!bus_.connecte()) return kAXErrorAPIDisabled;
    if (!rafraichir)
        if (auto b = busDePid_.find(pid); b != busDePid_.end()) {
            sortie = b->second;
            return kAXErrorSuccess;
        }
    busDePid_.erase(pid);
    const double delai = delaiApplication(pid);
    Reponse r = bus_.appelerUn(appelPour(B_ENFANTS, bureau()), delai);
    if (r.code != kAXErrorSuccess) return r.code == kAXErrorAPIDisabled ? r.code : kAXErrorCannotComplete;
    std::vector<std::string> noms;
    for (const Ref& a : refsDe(r.corps.enfant(0))) noms.push_back(a.bus);
    apprendrePids(noms, delai);
    for (const std::string& n : noms)
        if (auto p = pidsConnexion_.find(n); p != pidsConnexion_.end() && p->second == pid) {
            busDePid_[pid] = sortie = n;
            return kAXErrorSuccess;
        }
    // Not registered: a process that is gone no longer exists; a living one did not answer.
    return ::kill(pid, 0) != 0 && errno == ESRCH ? kAXErrorInvalidUIElement : kAXErrorCannotComplete;
}

// A tree embedded in another application's (a plug in a socket, as a web engine's content
// process does) belongs to the embedding application. The embedded tree names it either as the
// application of its objects (WebKit) or as the parent of its root (GTK plugs).
AXError Annuaire::pidApplication(const Ref& r, int32_t& pid, int profondeur) {
    if (auto p = pidsApplication_.find(r.bus); p != pidsApplication_.end()) {
        pid = p->second;
        return kAXErrorSuccess;
    }
    if (AXError c = pidConnexion(r.bus, pid); c != kAXErrorSuccess) return c;
    std::vector<Appel> appels{{r.bus, r.chemin, ACCESSIBLE, "GetApplication", nullptr, "((so))"},
                              appelGet({r.bus, RACINE}, ACCESSIBLE, "Parent")};
    auto reponses = bus_.appeler(std::move(appels), delai(r));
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
    pidsApplication_[r.bus] = pid;
    return kAXErrorSuccess;
}

// --- Toolkits ------------------------------------------------------------------------------------

const std::string* Annuaire::boiteAOutils(const std::string& nomBus) const {
    auto b = boitesAOutils_.find(nomBus);
    return b == boitesAOutils_.end() ? nullptr : &b->second;
}

// One element of each bus name whose toolkit is not known, unless it was asked RELANCE_BOITE ago
// or less.
void Annuaire::connaitreBoitesAOutils(const std::vector<Ref>& elements, double delai) {
    std::set<std::string> vus;
    std::vector<Ref> inconnus;
    const double maintenant = horlogeMonotone();
    for (const Ref& e : elements) {
        if (boitesAOutils_.count(e.bus) || !vus.insert(e.bus).second) continue;
        auto demandee = boitesDemandees_.find(e.bus);
        if (demandee == boitesDemandees_.end() || maintenant - demandee->second >= RELANCE_BOITE) inconnus.push_back(e);
    }
    if (!inconnus.empty()) apprendreBoitesAOutils(inconnus, delai);
}

// Learns the toolkits of the applications behind the bus names of `elements` (one element of
// each), from their application root; a process serving an embedded tree without a root of its
// own (WebKitGTK's web process) belongs to the application its element names, asked in a second
// round trip. One that does not answer in time (busy, or starting) is asked again at a read
// RELANCE_BOITE later; one without the property has none. Until then, and with none, properties
// are read one Get each (atspi_appels.cpp).
void Annuaire::apprendreBoitesAOutils(const std::vector<Ref>& elements, double delai) {
    std::vector<Appel> appels;
    for (const Ref& e : elements) {
        boitesDemandees_[e.bus] = horlogeMonotone();
        appels.push_back(appelBoiteAOutils({e.bus, RACINE}));
        appels.push_back({e.bus, e.chemin, ACCESSIBLE, "GetApplication", nullptr, "((so))"});
    }
    const std::vector<Reponse> reponses = bus_.appeler(std::move(appels), delai);
    std::vector<Ref> hotes;
    std::vector<std::string> embarques;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Reponse& r = reponses[2 * i];
        const Reponse& application = reponses[2 * i + 1];
        const Ref hote = application.code ? Ref{} : refDe(application.corps.enfant(0));
        const bool sansRacine = r.code == kAXErrorInvalidUIElement;
        if (sansRacine && !estNulle(hote) && hote.bus != elements[i].bus) {
            hotes.push_back(hote);
            embarques.push_back(elements[i].bus);
        } else if (!pasATemps(r.code) && !(sansRacine && pasATemps(application.code))) {
            boitesAOutils_[elements[i].bus] = r.code == kAXErrorSuccess ? chaineDe(r.corps.enfant(0)) : "";
        }
    }
    std::vector<Appel> seconds;
    for (const Ref& h : hotes) seconds.push_back(appelBoiteAOutils(h));
    const std::vector<Reponse> deHotes = bus_.appeler(std::move(seconds), delai);
    for (size_t i = 0; i < hotes.size(); ++i)
        if (!pasATemps(deHotes[i].code))
            boitesAOutils_[embarques[i]] =
                deHotes[i].code == kAXErrorSuccess ? chaineDe(deHotes[i].corps.enfant(0)) : "";
}

// --- Timeouts ------------------------------------------------------------------------------------

// An application element is its root object (they are the same element): the timeout set on
// the one is the other's. A timeout set on an element reaches no other, its descendants
// included, as on the other platforms.
double Annuaire::delai(const Ref& r) const {
    if (auto b = delaisObjets_.find(r.bus); b != delaisObjets_.end())
        if (auto d = b->second.find(r.chemin); d != b->second.end()) return d->second;
    if (r.chemin == RACINE && !delaisPid_.empty())
        if (auto p = pidsConnexion_.find(r.bus); p != pidsConnexion_.end())
            if (auto d = delaisPid_.find(p->second); d != delaisPid_.end()) return d->second;
    return delaiGlobal_;
}

double Annuaire::delai(std::span<const Ref> refs) const {
    if (refs.empty() || (delaisObjets_.empty() && delaisPid_.empty())) return delaiGlobal_;
    double plusLong = 0;
    for (const Ref& r : refs) plusLong = std::max(plusLong, delai(r));
    return plusLong;
}

double Annuaire::delaiApplication(int32_t pid) const {
    auto d = delaisPid_.find(pid);
    return d != delaisPid_.end() ? d->second : delaiGlobal_;
}

}  // namespace tarmilo::linux_
