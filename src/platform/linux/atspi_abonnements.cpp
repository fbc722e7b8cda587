#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_connexion.h"

namespace tarmilo::linux_ {
namespace {

constexpr const char* OBJET = "org.a11y.atspi.Event.Object";
constexpr const char* DOCUMENT = "org.a11y.atspi.Event.Document";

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

// The match rule that brings event `e` of `emetteur` to this connection.
std::string regleDe(const std::string& emetteur, const EvenementSuivi& e) {
    std::string regle =
        "type='signal',sender='" + emetteur + "',interface='" + e.interface + "',member='" + e.membre + "'";
    if (e.detail) regle += std::string(",arg0='") + e.detail + "'";
    return regle;
}

}  // namespace

// An element whose defunct state is cleared has not ended: it only changed.
std::optional<Sorte> sorteDe(DBusMessage* m) {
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

// Registers this connection with the registry as a listener of the events it follows, so that
// every application sends them (some toolkits send only the events someone registered for);
// the announcements' own once they are listened to.
void BusAccessibilite::enregistrerEcoute() {
    const bool arbres = !ecouteEnregistree_, annonces = annonces_ && !annoncesEnregistrees_;
    std::vector<Appel> appels;
    for (const EvenementSuivi& e : EVENEMENTS_SUIVIS)
        if (e.annonce ? annonces : arbres)
            appels.push_back({REGISTRE, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
                              g_variant_new("(sass)", e.nom, nullptr, ""), nullptr});
    if (appels.empty()) return;
    auto reponses = appeler(std::move(appels), DELAI_CONNEXION);
    const bool faits =
        std::all_of(reponses.begin(), reponses.end(), [](const Reponse& r) { return r.code == kAXErrorSuccess; });
    ecouteEnregistree_ = ecouteEnregistree_ || faits;
    annoncesEnregistrees_ = annoncesEnregistrees_ || (annonces && faits);
}

// Each event kind is brought here by a match rule per followed application; rules are added and
// removed without awaiting the bus's answer.
void BusAccessibilite::suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                    std::function<void(const Changement&)> surChangement) {
    surChangement_ = std::move(surChangement);
    if (annonces != annonces_) {
        suivreArbres({}, annonces_, surChangement_);
        annonces_ = annonces;
        if (connexion_) enregistrerEcoute();
    }
    for (auto a = abonnements_.begin(); a != abonnements_.end();) {
        if (emetteurs.count(a->first)) {
            ++a;
            continue;
        }
        if (connexion_)
            for (const std::string& regle : a->second) connexion_->envoyerSeul(appelAuBus("RemoveMatch", regle));
        a = abonnements_.erase(a);
    }
    if (!connexion_) return;
    for (const std::string& emetteur : emetteurs) {
        if (emetteur.empty() || abonnements_.count(emetteur)) continue;
        std::vector<std::string>& regles = abonnements_[emetteur];
        for (const EvenementSuivi& e : EVENEMENTS_SUIVIS) {
            if (e.annonce && !annonces_) continue;
            regles.push_back(regleDe(emetteur, e));
            connexion_->envoyerSeul(appelAuBus("AddMatch", regles.back()));
        }
    }
}

}  // namespace tarmilo::linux_
