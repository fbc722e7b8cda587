#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace tarmilo::linux_ {
namespace {

constexpr double DELAI_CONNEXION = 0.5;  // seconds, for connecting and for the registry's answer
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

// A connection attempt, shared by its waiting caller and its callback: the last one to let go
// frees it, so an attempt abandoned at its deadline can still complete safely later.
struct Attente {
    int refs = 1;
    int restants = 0;
    GDBusConnection* connexion = nullptr;
    GCancellable* annulation = g_cancellable_new();
};

void lacher(Attente* a) {
    if (--a->refs > 0) return;
    if (a->connexion) g_object_unref(a->connexion);
    g_object_unref(a->annulation);
    delete a;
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

// The calls in progress on one connection, one batch at a time, matched to their replies by
// serial: the connection's worker thread hands each reply to the filter, which keeps it, and
// the caller sleeps until every reply came or the deadline passed. Made with the connection and
// freed with it (the worker holds the connection while a filter runs).
struct Attentes {
    GMutex verrou;
    GCond fin;
    std::unordered_map<guint32, size_t> indices;  // serial of a call → its position in the batch
    std::vector<GDBusMessage*> recues;
    size_t restants = 0;
    Attentes() {
        g_mutex_init(&verrou);
        g_cond_init(&fin);
    }
    ~Attentes() {
        for (GDBusMessage* m : recues)
            if (m) g_object_unref(m);
        g_cond_clear(&fin);
        g_mutex_clear(&verrou);
    }
};

constexpr const char* CLE_ATTENTES = "tarmilo-attentes";

GDBusMessage* filtrerReponses(GDBusConnection*, GDBusMessage* message, gboolean entrant, gpointer donnees) {
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (!entrant || (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR)) return message;
    auto* a = static_cast<Attentes*>(donnees);
    g_mutex_lock(&a->verrou);
    auto i = a->indices.find(g_dbus_message_get_reply_serial(message));
    if (i != a->indices.end()) {
        a->recues[i->second] = message;
        a->indices.erase(i);
        if (--a->restants == 0) g_cond_signal(&a->fin);
        message = nullptr;
    }
    g_mutex_unlock(&a->verrou);
    return message;
}

void attendreReponses(GDBusConnection* c) {
    auto* a = new Attentes;
    g_object_set_data_full(G_OBJECT(c), CLE_ATTENTES, a, [](gpointer p) { delete static_cast<Attentes*>(p); });
    g_dbus_connection_add_filter(c, filtrerReponses, a, nullptr);
}

GDBusMessage* messageDe(Appel& x) {
    GDBusMessage* m = g_dbus_message_new_method_call(x.destination.c_str(), x.chemin.c_str(), x.interface.c_str(),
                                                     x.methode.c_str());
    if (x.parametres) g_dbus_message_set_body(m, std::exchange(x.parametres, nullptr));
    g_dbus_message_set_flags(m, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
    return m;
}

// The outcome of a call from its reply (none when it did not come in time).
Reponse reponseDe(GDBusMessage* m, const char* typeReponse, bool fermee) {
    if (!m) return {fermee ? kAXErrorAPIDisabled : kAXErrorCannotComplete, {}};
    GError* erreur = nullptr;
    if (g_dbus_message_to_gerror(m, &erreur)) {
        Reponse r{codeDeErreur(erreur), {}};
        g_error_free(erreur);
        return r;
    }
    GVariant* corps = g_dbus_message_get_body(m);
    Variante v(corps ? g_variant_ref(corps) : g_variant_new_tuple(nullptr, 0));
    if (typeReponse && !g_variant_is_of_type(v.get(), G_VARIANT_TYPE(typeReponse))) return {kAXErrorFailure, {}};
    return {kAXErrorSuccess, std::move(v)};
}

// Sends every call on `connexion` at once and waits for their replies, each call bounded by
// `delai` seconds; see BusAccessibilite::appeler.
std::vector<Reponse> appelerSur(GDBusConnection* connexion, std::vector<Appel>& appels, double delai) {
    auto* a = static_cast<Attentes*>(g_object_get_data(G_OBJECT(connexion), CLE_ATTENTES));
    const gint64 echeance = g_get_monotonic_time() + static_cast<gint64>(delai * G_TIME_SPAN_SECOND);
    // The filter waits for the whole batch to be sent and numbered before it looks at a reply.
    g_mutex_lock(&a->verrou);
    a->recues.assign(appels.size(), nullptr);
    for (size_t i = 0; i < appels.size(); ++i) {
        GDBusMessage* m = messageDe(appels[i]);
        guint32 serial = 0;
        if (g_dbus_connection_send_message(connexion, m, G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, nullptr)) {
            a->indices.emplace(serial, i);
            a->restants++;
        }
        g_object_unref(m);
    }
    while (a->restants > 0)
        if (!g_cond_wait_until(&a->fin, &a->verrou, echeance)) break;
    a->indices.clear();  // replies that come later belong to no batch
    a->restants = 0;
    std::vector<GDBusMessage*> recues = std::exchange(a->recues, {});
    g_mutex_unlock(&a->verrou);

    const bool fermee = g_dbus_connection_is_closed(connexion);
    std::vector<Reponse> reponses;
    reponses.reserve(appels.size());
    for (size_t i = 0; i < appels.size(); ++i) {
        reponses.push_back(reponseDe(recues[i], appels[i].typeReponse, fermee));
        if (recues[i]) g_object_unref(recues[i]);
    }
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
    if (c) {
        g_dbus_connection_set_exit_on_close(c, FALSE);
        attendreReponses(c);
    }
    return c;
}

// The address the session bus's org.a11y.Bus service gives, or "" when there is none.
std::string BusAccessibilite::adresseParLaSession(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    GDBusConnection* c = connecterAdresse(session ? session : "", delai);
    if (!c) return "";
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)"}};
    Reponse r = std::move(appelerSur(c, appel, delai)[0]);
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
    AXError code = appelerSur(c, appel, delai)[0].code;
    fermer(c);
    return code == kAXErrorInvalidUIElement ? kAXErrorCannotComplete : code;
}

// Each event kind is brought here by a match rule per followed application.
void BusAccessibilite::suivreArbres(const std::set<std::string>& emetteurs,
                                    std::function<void(const char*, const char*)> surChangement) {
    surChangement_ = std::move(surChangement);
    for (auto a = abonnements_.begin(); a != abonnements_.end();) {
        if (emetteurs.count(a->first)) {
            ++a;
            continue;
        }
        for (guint id : a->second) g_dbus_connection_signal_unsubscribe(connexion_, id);
        a = abonnements_.erase(a);
    }
    if (!connexion_) return;
    g_main_context_push_thread_default(contexte_);
    for (const std::string& emetteur : emetteurs) {
        if (emetteur.empty() || abonnements_.count(emetteur)) continue;
        std::vector<guint>& ids = abonnements_[emetteur];
        for (const EvenementArbre& e : EVENEMENTS_ARBRE)
            ids.push_back(g_dbus_connection_signal_subscribe(connexion_, emetteur.c_str(), "org.a11y.atspi.Event.Object",
                                                             e.membre, nullptr, e.detail, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             surEvenement, this, nullptr));
    }
    g_main_context_pop_thread_default(contexte_);
}

void BusAccessibilite::cesserDeSuivre() {
    for (auto& [emetteur, ids] : abonnements_)
        for (guint id : ids) g_dbus_connection_signal_unsubscribe(connexion_, id);
    abonnements_.clear();
}

void BusAccessibilite::surEvenement(GDBusConnection*, const char* emetteur, const char* chemin, const char*,
                                    const char*, GVariant*, gpointer moi) {
    auto* bus = static_cast<BusAccessibilite*>(moi);
    if (bus->surChangement_) bus->surChangement_(emetteur, chemin);
}

std::vector<Reponse> BusAccessibilite::appeler(std::vector<Appel> appels, double delai) {
    if (!connexion_ || g_dbus_connection_is_closed(connexion_)) {
        for (Appel& a : appels)
            if (a.parametres) g_variant_unref(g_variant_ref_sink(a.parametres));
        return std::vector<Reponse>(appels.size(), Reponse{kAXErrorAPIDisabled, {}});
    }
    return appelerSur(connexion_, appels, delai);
}

Reponse BusAccessibilite::appelerUn(Appel appel, double delai) {
    std::vector<Appel> appels;
    appels.push_back(std::move(appel));
    return std::move(appeler(std::move(appels), delai)[0]);
}

}  // namespace tarmilo::linux_
