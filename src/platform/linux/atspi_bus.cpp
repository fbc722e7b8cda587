#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarmilo::linux_ {
namespace {

constexpr double DELAI_CONNEXION = 0.5;  // seconds, for connecting and for the registry's answer
constexpr double MARGE_ATTENTE = 0.25;   // seconds beyond a call's own timeout before giving up on it
constexpr const char* REGISTRE = "org.a11y.atspi.Registry";
constexpr const char* RACINE = "/org/a11y/atspi/accessible/root";

// The events that tell a tree changed: children added or removed, a new name, description or
// role, an element ended. Applications of the common toolkits send them whoever listens, as
// clients keep their caches with them.
struct EvenementArbre {
    const char* nom;     // as registered with the registry
    const char* membre;  // D-Bus signal of org.a11y.atspi.Event.Object
    const char* detail;  // its first argument; null for any
};
constexpr EvenementArbre EVENEMENTS_ARBRE[] = {
    {"object:children-changed", "ChildrenChanged", nullptr},
    {"object:property-change:accessible-name", "PropertyChange", "accessible-name"},
    {"object:property-change:accessible-description", "PropertyChange", "accessible-description"},
    {"object:property-change:accessible-role", "PropertyChange", "accessible-role"},
    {"object:state-changed:defunct", "StateChanged", "defunct"},
};

// Shared by a waiting caller and the callbacks of what it started. The last one to let go
// frees it, so an operation abandoned at its deadline can still complete safely later.
struct Attente {
    int refs = 1;
    int restants = 0;
    std::vector<Reponse> reponses;
    GDBusConnection* connexion = nullptr;  // result of a connection attempt
    GCancellable* annulation = g_cancellable_new();
};

void lacher(Attente* a) {
    if (--a->refs > 0) return;
    if (a->connexion) g_object_unref(a->connexion);
    g_object_unref(a->annulation);
    delete a;
}

struct Jeton {
    Attente* attente;
    size_t index;
};

void surReponse(GObject* source, GAsyncResult* resultat, gpointer donnees) {
    auto* jeton = static_cast<Jeton*>(donnees);
    GError* erreur = nullptr;
    GVariant* corps = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), resultat, &erreur);
    Reponse& r = jeton->attente->reponses[jeton->index];
    if (corps) {
        r.code = kAXErrorSuccess;
        r.corps = Variante(corps);
    } else {
        r.code = codeDeErreur(erreur);
        g_error_free(erreur);
    }
    jeton->attente->restants--;
    lacher(jeton->attente);
    delete jeton;
}

void surConnexion(GObject*, GAsyncResult* resultat, gpointer donnees) {
    auto* a = static_cast<Attente*>(donnees);
    a->connexion = g_dbus_connection_new_for_address_finish(resultat, nullptr);
    a->restants--;
    lacher(a);
}

gboolean surEcheance(gpointer donnees) {
    *static_cast<bool*>(donnees) = true;
    return G_SOURCE_REMOVE;
}

// Iterates `contexte` until `a` has nothing left to wait for or `delai` seconds have passed;
// in the latter case the operations still pending are cancelled.
void attendre(GMainContext* contexte, Attente* a, double delai) {
    bool echu = false;
    GSource* echeance = g_timeout_source_new(static_cast<guint>(delai * 1000) + 1);
    g_source_set_callback(echeance, surEcheance, &echu, nullptr);
    g_source_attach(echeance, contexte);
    while (a->restants > 0 && !echu) g_main_context_iteration(contexte, TRUE);
    g_source_destroy(echeance);
    g_source_unref(echeance);
    if (a->restants > 0) g_cancellable_cancel(a->annulation);
}

// Runs the calls on `connexion` in `contexte`; see BusAccessibilite::appeler.
std::vector<Reponse> appelerSur(GMainContext* contexte, GDBusConnection* connexion,
                                std::vector<Appel>& appels, double delai) {
    auto* a = new Attente;
    a->reponses.assign(appels.size(), Reponse{kAXErrorCannotComplete, {}});  // until answered
    const int ms = std::max(1, static_cast<int>(delai * 1000));
    g_main_context_push_thread_default(contexte);
    for (size_t i = 0; i < appels.size(); ++i) {
        Appel& x = appels[i];
        a->refs++;
        a->restants++;
        g_dbus_connection_call(connexion, x.destination.c_str(), x.chemin.c_str(), x.interface.c_str(),
                               x.methode.c_str(), x.parametres,
                               x.typeReponse ? G_VARIANT_TYPE(x.typeReponse) : nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, ms, a->annulation, surReponse,
                               new Jeton{a, i});
        x.parametres = nullptr;
    }
    attendre(contexte, a, delai + MARGE_ATTENTE);
    g_main_context_pop_thread_default(contexte);
    std::vector<Reponse> reponses = a->reponses;
    lacher(a);
    return reponses;
}

void fermer(GDBusConnection* c) {
    if (!c) return;
    g_dbus_connection_close(c, nullptr, nullptr, nullptr);
    g_object_unref(c);
}

}  // namespace

Variante Variante::enfant(gsize i) const {
    if (!v_ || !g_variant_is_container(v_) || i >= g_variant_n_children(v_)) return {};
    Variante e(g_variant_get_child_value(v_, i));
    if (g_variant_is_of_type(e.get(), G_VARIANT_TYPE_VARIANT)) return Variante(g_variant_get_variant(e.get()));
    return e;
}

AXError codeDeErreur(const GError* e) {
    if (!e) return kAXErrorFailure;
    if (e->domain == G_IO_ERROR) {
        switch (e->code) {
            case G_IO_ERROR_TIMED_OUT:
            case G_IO_ERROR_CANCELLED: return kAXErrorCannotComplete;
            case G_IO_ERROR_CLOSED:
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_BROKEN_PIPE: return kAXErrorAPIDisabled;
            default: return kAXErrorFailure;
        }
    }
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT: return kAXErrorCannotComplete;
            case G_DBUS_ERROR_DISCONNECTED: return kAXErrorAPIDisabled;
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_UNKNOWN_OBJECT: return kAXErrorInvalidUIElement;
            case G_DBUS_ERROR_UNKNOWN_METHOD:
                // Some bridges (WebKit's) answer a call on an object they dropped with
                // UnknownMethod rather than UnknownObject; the message tells them apart.
                if (e->message && std::strstr(e->message, "Object does not exist")) return kAXErrorInvalidUIElement;
                return kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            case G_DBUS_ERROR_UNKNOWN_PROPERTY: return kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_INVALID_ARGS: return kAXErrorIllegalArgument;
            default: return kAXErrorFailure;
        }
    }
    return kAXErrorFailure;
}

BusAccessibilite::BusAccessibilite() : contexte_(g_main_context_new()) {}

BusAccessibilite::~BusAccessibilite() {
    cesserDeSuivre();
    fermer(connexion_);
    vidanger();
    g_main_context_unref(contexte_);
}

bool BusAccessibilite::connecte() const { return connexion_ != nullptr; }

std::string BusAccessibilite::nomUnique() const {
    const char* nom = connexion_ ? g_dbus_connection_get_unique_name(connexion_) : nullptr;
    return nom ? nom : "";
}

// Drains callbacks left over from abandoned operations and the connection's own events.
void BusAccessibilite::vidanger() {
    while (g_main_context_iteration(contexte_, FALSE)) {
    }
}

GDBusConnection* BusAccessibilite::connecterAdresse(const std::string& adresse, double delai) {
    if (adresse.empty() || !g_dbus_is_supported_address(adresse.c_str(), nullptr)) return nullptr;
    auto* a = new Attente;
    a->refs = 2;
    a->restants = 1;
    g_main_context_push_thread_default(contexte_);
    g_dbus_connection_new_for_address(
        adresse.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, a->annulation, surConnexion, a);
    attendre(contexte_, a, delai);
    g_main_context_pop_thread_default(contexte_);
    GDBusConnection* c = a->restants == 0 ? std::exchange(a->connexion, nullptr) : nullptr;
    lacher(a);
    if (c) g_dbus_connection_set_exit_on_close(c, FALSE);
    return c;
}

// The address the session bus's org.a11y.Bus service gives, or "" when there is none.
std::string BusAccessibilite::adresseParLaSession(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    GDBusConnection* c = connecterAdresse(session ? session : "", delai);
    if (!c) return "";
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)"}};
    Reponse r = std::move(appelerSur(contexte_, c, appel, delai)[0]);
    fermer(c);
    if (r.code != kAXErrorSuccess) return "";
    const char* adresse = g_variant_get_string(r.corps.enfant(0).get(), nullptr);
    return adresse ? adresse : "";
}

// The accessibility bus is found through AT_SPI_BUS_ADDRESS, else through the session bus.
bool BusAccessibilite::connecter() {
    const char* env = std::getenv("AT_SPI_BUS_ADDRESS");
    connexion_ = connecterAdresse(env ? env : "", DELAI_CONNEXION);
    if (!connexion_) connexion_ = connecterAdresse(adresseParLaSession(DELAI_CONNEXION), DELAI_CONNEXION);
    ecouteEnregistree_ = false;
    return connexion_ != nullptr;
}

// Registers this connection with the registry as a listener of the events that tell a tree
// changed, so that every application sends them (some toolkits send only the events someone
// registered for).
void BusAccessibilite::enregistrerEcoute() {
    if (ecouteEnregistree_) return;
    std::vector<Appel> appels;
    for (const EvenementArbre& e : EVENEMENTS_ARBRE)
        appels.push_back({REGISTRE, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
                          g_variant_new("(sass)", e.nom, nullptr, ""), nullptr});
    auto reponses = appeler(std::move(appels), DELAI_CONNEXION);
    ecouteEnregistree_ = std::all_of(reponses.begin(), reponses.end(),
                                     [](const Reponse& r) { return r.code == kAXErrorSuccess; });
}

bool BusAccessibilite::disponible() {
    vidanger();
    if (connexion_ && g_dbus_connection_is_closed(connexion_)) {
        cesserDeSuivre();
        g_object_unref(connexion_);
        connexion_ = nullptr;
    }
    if (!connexion_ && !connecter()) return false;
    Reponse r = appelerUn({REGISTRE, RACINE, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)"},
                          DELAI_CONNEXION);
    if (r.code != kAXErrorSuccess) {
        // No registry, no trust: every request answers "access withdrawn" until a later check
        // finds a registry again.
        cesserDeSuivre();
        fermer(connexion_);
        connexion_ = nullptr;
        return false;
    }
    enregistrerEcoute();
    return true;
}

AXError BusAccessibilite::activerAccessibilite(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    GDBusConnection* c = connecterAdresse(session ? session : "", std::max(delai, DELAI_CONNEXION));
    if (!c) return kAXErrorCannotComplete;
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                              g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
                              nullptr}};
    AXError code = appelerSur(contexte_, c, appel, delai)[0].code;
    fermer(c);
    return code == kAXErrorInvalidUIElement ? kAXErrorCannotComplete : code;
}

// Each event kind is brought here by a match rule on the followed application.
void BusAccessibilite::suivreArbre(const std::string& emetteur, std::function<void(const char*)> surChangement) {
    surChangement_ = std::move(surChangement);
    if (emetteur == arbreSuivi_ && !abonnements_.empty()) return;
    cesserDeSuivre();
    if (!connexion_ || emetteur.empty()) return;
    g_main_context_push_thread_default(contexte_);
    for (const EvenementArbre& e : EVENEMENTS_ARBRE)
        abonnements_.push_back(g_dbus_connection_signal_subscribe(connexion_, emetteur.c_str(),
                                                                  "org.a11y.atspi.Event.Object", e.membre, nullptr,
                                                                  e.detail, G_DBUS_SIGNAL_FLAGS_NONE, surEvenement,
                                                                  this, nullptr));
    g_main_context_pop_thread_default(contexte_);
    arbreSuivi_ = emetteur;
}

void BusAccessibilite::cesserDeSuivre() {
    for (guint id : abonnements_) g_dbus_connection_signal_unsubscribe(connexion_, id);
    abonnements_.clear();
    arbreSuivi_.clear();
}

void BusAccessibilite::surEvenement(GDBusConnection*, const char*, const char* chemin, const char*, const char*,
                                    GVariant*, gpointer moi) {
    auto* bus = static_cast<BusAccessibilite*>(moi);
    if (bus->surChangement_) bus->surChangement_(chemin);
}

std::vector<Reponse> BusAccessibilite::appeler(std::vector<Appel> appels, double delai) {
    if (!connexion_ || g_dbus_connection_is_closed(connexion_)) {
        for (Appel& a : appels)
            if (a.parametres) g_variant_unref(g_variant_ref_sink(a.parametres));
        return std::vector<Reponse>(appels.size(), Reponse{kAXErrorAPIDisabled, {}});
    }
    return appelerSur(contexte_, connexion_, appels, delai);
}

Reponse BusAccessibilite::appelerUn(Appel appel, double delai) {
    std::vector<Appel> appels;
    appels.push_back(std::move(appel));
    return std::move(appeler(std::move(appels), delai)[0]);
}

}  // namespace tarmilo::linux_
