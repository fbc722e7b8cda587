#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/atspi_connexion.h"

namespace tarmilo::linux_ {

// The events followed in a tree. Those that tell a tree changed (children added or removed, a
// new name, description or role, an element ended) keep the mirror; applications of the common
// toolkits send them whoever listens, as clients keep their caches with them. The others are
// followed only while the application's announcements are listened to.
struct EvenementSuivi {
    const char* nom;        // as registered with the registry
    const char* interface;  // of the D-Bus signal
    const char* membre;     // the D-Bus signal
    const char* detail;     // its first argument; null for any
    Sorte sorte;
    bool annonce;  // followed only for the announcements
};

namespace {

constexpr const char* OBJET = "org.a11y.atspi.Event.Object";
constexpr const char* DOCUMENT = "org.a11y.atspi.Event.Document";

constexpr EvenementSuivi EVENEMENTS_SUIVIS[] = {
    {"object:children-changed", OBJET, "ChildrenChanged", nullptr, Sorte::enfants, false},
    {"object:property-change:accessible-name", OBJET, "PropertyChange", "accessible-name", Sorte::nom, false},
    {"object:property-change:accessible-description", OBJET, "PropertyChange", "accessible-description", Sorte::nom,
     false},
    {"object:property-change:accessible-role", OBJET, "PropertyChange", "accessible-role", Sorte::role, false},
    {"object:state-changed:defunct", OBJET, "StateChanged", "defunct", Sorte::fin, false},
    {"object:state-changed:showing", OBJET, "StateChanged", "showing", Sorte::etat, true},
    {"object:state-changed:visible", OBJET, "StateChanged", "visible", Sorte::etat, true},
    {"document:load-complete", DOCUMENT, "LoadComplete", nullptr, Sorte::document, true},
    {"document:reload", DOCUMENT, "Reload", nullptr, Sorte::document, true},
    {"document:attributes-changed", DOCUMENT, "AttributesChanged", nullptr, Sorte::attributs, true},
};

// Whether event `e` is followed: the trees' always, the announcements' while they are listened to.
bool suivi(const EvenementSuivi& e, bool annonces) { return !e.annonce || annonces; }

// The match rule that brings event `e` of `emetteur` to this connection.
std::string regleDe(const std::string& emetteur, const EvenementSuivi& e) {
    std::string regle =
        "type='signal',sender='" + emetteur + "',interface='" + e.interface + "',member='" + e.membre + "'";
    if (e.detail) regle += std::string(",arg0='") + e.detail + "'";
    return regle;
}

}  // namespace

bool sorteDAnnonce(Sorte s) {
    for (const EvenementSuivi& e : EVENEMENTS_SUIVIS)
        if (e.sorte == s) return e.annonce;
    return false;
}

// Only a signal is an event; an element whose defunct state is cleared has not ended: it only
// changed.
std::optional<Sorte> sorteDe(DBusMessage* m) {
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL) return std::nullopt;
    const Message message(m);
    const char* detail = message.enfant(0).chaine();
    for (const EvenementSuivi& e : EVENEMENTS_SUIVIS) {
        if (!dbus_message_has_interface(m, e.interface) || !dbus_message_has_member(m, e.membre)) continue;
        if (e.detail && (!detail || std::strcmp(detail, e.detail) != 0)) continue;
        if (e.sorte == Sorte::fin && message.enfant(1).i32() != 1) return Sorte::etat;
        return e.sorte;
    }
    return std::nullopt;
}

void BusAccessibilite::vidanger() {
    if (!connexion_) return;
    for (const Connexion::Evenement& e : connexion_->evenements())
        if (surChangement_ && abonnements_.count(e.emetteur))
            surChangement_({e.emetteur.c_str(), e.chemin.c_str(), e.sorte});
}

int BusAccessibilite::descripteur() const { return connexion_ ? connexion_->descripteur() : -1; }

// Registers this connection with the registry as a listener of each event it follows not
// registered yet, so that every application sends them (some toolkits send only the events
// someone registered for); the announcements' own once they are listened to.
void BusAccessibilite::enregistrerEcoute() {
    std::vector<Appel> appels;
    std::vector<const char*> noms;
    for (const EvenementSuivi& e : EVENEMENTS_SUIVIS) {
        if (!suivi(e, annonces_) || enregistres_.count(e.nom)) continue;
        appels.push_back({REGISTRE, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
                          g_variant_new("(sass)", e.nom, nullptr, ""), nullptr});
        noms.push_back(e.nom);
    }
    if (appels.empty()) return;
    const std::vector<Reponse> reponses = appeler(std::move(appels), DELAI_CONNEXION);
    for (size_t i = 0; i < noms.size(); ++i)
        if (reponses[i].code == kAXErrorSuccess) enregistres_.insert(noms[i]);
}

// Each event kind is brought here by a match rule per followed application. Rules no longer
// wanted are removed without awaiting the bus's answer; new ones are added together, each
// answer read.
std::set<std::string> BusAccessibilite::suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                                     std::function<void(const Changement&)> surChangement) {
    surChangement_ = std::move(surChangement);
    annonces_ = annonces;
    for (auto& [emetteur, regles] : abonnements_) {
        const std::set<std::string> voulues =
            emetteurs.count(emetteur) ? reglesVoulues(emetteur) : std::set<std::string>{};
        std::erase_if(regles, [&](const std::string& regle) {
            if (voulues.count(regle)) return false;
            if (connexion_) connexion_->envoyerSeul(appelAuBus("RemoveMatch", regle));
            return true;
        });
    }
    std::erase_if(abonnements_, [](const auto& a) { return a.second.empty(); });
    suiviComplet_ = connexion_ != nullptr;
    if (!connexion_) return {};
    enregistrerEcoute();
    std::vector<Appel> appels;
    std::vector<std::pair<std::string, std::string>> ajouts;  // emitter, rule
    for (const std::string& emetteur : emetteurs)
        for (const std::string& regle : reglesVoulues(emetteur))
            if (!abonnements_[emetteur].count(regle)) {
                appels.push_back(appelAuBus("AddMatch", regle));
                ajouts.emplace_back(emetteur, regle);
            }
    const std::vector<Reponse> reponses = appeler(std::move(appels), DELAI_CONNEXION);
    for (size_t i = 0; i < ajouts.size(); ++i)
        if (reponses[i].code == kAXErrorSuccess) abonnements_[ajouts[i].first].insert(ajouts[i].second);
    std::erase_if(abonnements_, [](const auto& a) { return a.second.empty(); });
    // A tree is followed when every event that keeps what was read of it comes here.
    std::set<std::string> suivis;
    for (const std::string& emetteur : emetteurs) {
        if (emetteur.empty()) continue;
        bool arbre = true;
        for (const EvenementSuivi& e : EVENEMENTS_SUIVIS) {
            if (!suivi(e, annonces_) || amene(emetteur, e)) continue;
            suiviComplet_ = false;
            arbre = arbre && e.annonce;
        }
        if (arbre) suivis.insert(emetteur);
    }
    return suivis;
}

std::set<std::string> BusAccessibilite::reglesVoulues(const std::string& emetteur) const {
    std::set<std::string> regles;
    if (emetteur.empty()) return regles;
    for (const EvenementSuivi& e : EVENEMENTS_SUIVIS)
        if (suivi(e, annonces_)) regles.insert(regleDe(emetteur, e));
    return regles;
}

bool BusAccessibilite::amene(const std::string& emetteur, const EvenementSuivi& e) const {
    auto a = abonnements_.find(emetteur);
    return enregistres_.count(e.nom) && a != abonnements_.end() && a->second.count(regleDe(emetteur, e));
}

}  // namespace tarmilo::linux_
