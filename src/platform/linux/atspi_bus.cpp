#include "platform/linux/atspi_bus.h"

#include <dbus/dbus.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarmilo::linux_ {
namespace {

constexpr double DELAI_CONNEXION = 0.5;  // seconds, for connecting and for the registry's answer
constexpr const char* REGISTRE = "org.a11y.atspi.Registry";
constexpr const char* RACINE = "/org/a11y/atspi/accessible/root";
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

// What event `m` tells, when it is one of those followed. An element whose defunct state is
// cleared has not ended: it only changed.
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

Appel appelBus(const char* methode, std::string argument) {
    return {"org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus",
            methode,
            argument.empty() ? nullptr : g_variant_new("(s)", argument.c_str()),
            nullptr};
}

// Appends `v` to a message being written at `it`.
bool ajouter(DBusMessageIter* it, GVariant* v) {
    const int type = g_variant_classify(v);  // a GVariant class is its D-Bus type code
    auto basique = [&](auto valeur) { return dbus_message_iter_append_basic(it, type, &valeur); };
    switch (type) {
        case 'b': return basique(static_cast<dbus_bool_t>(g_variant_get_boolean(v) ? TRUE : FALSE));
        case 'y': return basique(g_variant_get_byte(v));
        case 'n': return basique(g_variant_get_int16(v));
        case 'q': return basique(g_variant_get_uint16(v));
        case 'i': return basique(g_variant_get_int32(v));
        case 'u': return basique(g_variant_get_uint32(v));
        case 'x': return basique(g_variant_get_int64(v));
        case 't': return basique(g_variant_get_uint64(v));
        case 'd': return basique(g_variant_get_double(v));
        case 's':
        case 'o':
        case 'g': return basique(g_variant_get_string(v, nullptr));
        default: break;
    }
    int conteneur = type;
    std::string signature;  // of the content, for a variant or an array
    if (type == 'v') {
        GVariant* dedans = g_variant_get_variant(v);
        signature = g_variant_get_type_string(dedans);
        g_variant_unref(dedans);
    } else if (type == 'a') {
        signature = g_variant_get_type_string(v) + 1;
    } else if (type == '(' || type == '{') {
        conteneur = type == '(' ? DBUS_TYPE_STRUCT : DBUS_TYPE_DICT_ENTRY;
    } else {
        return false;  // no such value is ever sent
    }
    DBusMessageIter sous;
    if (!dbus_message_iter_open_container(it, conteneur, signature.empty() ? nullptr : signature.c_str(), &sous))
        return false;
    bool ok = true;
    for (gsize i = 0, n = g_variant_n_children(v); ok && i < n; ++i) {
        GVariant* e = g_variant_get_child_value(v, i);
        ok = ajouter(&sous, e);
        g_variant_unref(e);
    }
    if (!ok) {
        dbus_message_iter_abandon_container(it, &sous);
        return false;
    }
    return dbus_message_iter_close_container(it, &sous);
}

// A GVariant owned: a full or floating reference taken over.
using VarianteTenue = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;
VarianteTenue tenir(GVariant* v) { return {v ? g_variant_take_ref(v) : nullptr, &g_variant_unref}; }

// The message of a call (null when it cannot be written); the call's parameters are consumed.
DBusMessage* messageDe(Appel& x) {
    DBusMessage* m =
        dbus_message_new_method_call(x.destination.c_str(), x.chemin.c_str(), x.interface.c_str(), x.methode.c_str());
    VarianteTenue parametres = tenir(std::exchange(x.parametres, nullptr));
    if (!m) return nullptr;
    dbus_message_set_auto_start(m, x.demarrer ? TRUE : FALSE);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (gsize i = 0, n = parametres ? g_variant_n_children(parametres.get()) : 0; i < n; ++i) {
        VarianteTenue e = tenir(g_variant_get_child_value(parametres.get(), i));
        if (!ajouter(&it, e.get())) {
            dbus_message_unref(m);
            return nullptr;
        }
    }
    return m;
}

// Whether the arguments of `m` are those of `typeReponse` ("(…)": the arguments' signature in
// parentheses).
bool aLesArguments(DBusMessage* m, const char* typeReponse) {
    const std::string_view attendus(typeReponse);
    const std::string_view recus(dbus_message_get_signature(m));
    return attendus.size() >= 2 && attendus.substr(1, attendus.size() - 2) == recus;
}

// The outcome of a call from its reply.
Reponse reponseDe(DBusMessage* m, const char* typeReponse) {
    if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* texte = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &texte, DBUS_TYPE_INVALID);
        GError* erreur = g_dbus_error_new_for_dbus_error(dbus_message_get_error_name(m), texte ? texte : "");
        Reponse r{codeDeErreur(erreur), {}};
        g_error_free(erreur);
        return r;
    }
    if (typeReponse && !aLesArguments(m, typeReponse)) return {kAXErrorFailure, {}};
    return {kAXErrorSuccess, Message(m)};
}

void liberer(std::vector<Appel>& appels) {
    for (Appel& a : appels)
        if (a.parametres) g_variant_unref(g_variant_ref_sink(std::exchange(a.parametres, nullptr)));
}

}  // namespace

// One connection to a message bus. Messages are written and read only while a batch is awaited
// or the connection drained; the events read meanwhile are kept for `evenements`.
class Connexion {
public:
    struct Evenement {
        std::string emetteur, chemin;
        Sorte sorte;
    };

    // Connects to the bus at `adresse` and says hello, within `delai` seconds; null on failure.
    static std::unique_ptr<Connexion> ouvrir(const std::string& adresse, double delai) {
        DBusError e;
        dbus_error_init(&e);
        DBusConnection* c = adresse.empty() ? nullptr : dbus_connection_open_private(adresse.c_str(), &e);
        dbus_error_free(&e);
        if (!c) return nullptr;
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        std::unique_ptr<Connexion> connexion(new Connexion(c));
        std::vector<Appel> hello{appelBus("Hello", "")};
        hello[0].typeReponse = "(s)";
        Reponse r = std::move(connexion->appeler(hello, delai)[0]);
        if (r.code != kAXErrorSuccess) return nullptr;
        connexion->nom_ = r.corps.enfant(0).chaine();
        dbus_bus_set_unique_name(c, connexion->nom_.c_str());
        return connexion;
    }

    ~Connexion() {
        dbus_connection_close(c_);
        dbus_connection_unref(c_);
    }
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool ouverte() const { return dbus_connection_get_is_connected(c_); }
    const std::string& nom() const { return nom_; }
    int descripteur() const {
        int fd = -1;
        return dbus_connection_get_socket(c_, &fd) ? fd : -1;
    }

    // Sends every call at once and waits for their replies until `delai` seconds have passed.
    std::vector<Reponse> appeler(std::vector<Appel>& appels, double delai) {
        const gint64 echeance = g_get_monotonic_time() + static_cast<gint64>(delai * G_TIME_SPAN_SECOND);
        attendues_.clear();
        recues_.assign(appels.size(), std::nullopt);
        for (size_t i = 0; i < appels.size(); ++i)
            if (dbus_uint32_t serie = envoyer(appels[i]))
                attendues_.emplace(serie, std::make_pair(i, appels[i].typeReponse));
        lire(echeance);
        attendues_.clear();  // replies that come later belong to no batch
        const AXError sansReponse = ouverte() ? kAXErrorCannotComplete : kAXErrorAPIDisabled;
        std::vector<Reponse> reponses;
        reponses.reserve(appels.size());
        for (std::optional<Reponse>& r : recues_) reponses.push_back(r ? std::move(*r) : Reponse{sansReponse, {}});
        return reponses;
    }

    // Sends a call whose reply nobody awaits.
    void envoyerSeul(Appel appel) { envoyer(appel); }

    // Reads what has arrived without waiting, and hands over the events kept so far.
    std::vector<Evenement> evenements() {
        lireSansAttendre();
        return std::exchange(evenements_, {});
    }

private:
    explicit Connexion(DBusConnection* c) : c_(c) {}

    // Queues the call; its serial, or 0 when it could not be sent.
    dbus_uint32_t envoyer(Appel& appel) {
        DBusMessage* m = messageDe(appel);
        if (!m) return 0;
        dbus_uint32_t serie = 0;
        if (!dbus_connection_send(c_, m, &serie)) serie = 0;
        dbus_message_unref(m);
        return serie;
    }

    // Takes in the messages that arrive until every awaited reply came, the connection closed or
    // `echeance` (monotonic clock, microseconds) passed.
    void lire(gint64 echeance) {
        prendre();
        while (!attendues_.empty()) {
            const gint64 restant = echeance - g_get_monotonic_time();
            if (restant <= 0 || !ouverte() || !dbus_connection_read_write(c_, static_cast<int>((restant + 999) / 1000)))
                return;
            prendre();
        }
    }

    // Takes in what has arrived, without waiting.
    void lireSansAttendre() {
        int fd = -1;
        dbus_connection_get_socket(c_, &fd);
        pollfd p{fd, POLLIN, 0};
        do {
            if (!dbus_connection_read_write(c_, 0)) return;
            prendre();
        } while (fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
    }

    void prendre() {
        while (DBusMessage* m = dbus_connection_pop_message(c_)) {
            recevoir(m);
            dbus_message_unref(m);
        }
    }

    void recevoir(DBusMessage* m) {
        const int type = dbus_message_get_type(m);
        if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
            std::optional<Sorte> sorte = sorteDe(m);
            if (sorte && dbus_message_get_sender(m) && dbus_message_get_path(m))
                evenements_.push_back({dbus_message_get_sender(m), dbus_message_get_path(m), *sorte});
            return;
        }
        if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return;
        auto a = attendues_.find(dbus_message_get_reply_serial(m));
        if (a == attendues_.end()) return;
        recues_[a->second.first] = reponseDe(m, a->second.second);
        attendues_.erase(a);
    }

    DBusConnection* c_;
    std::string nom_;
    std::unordered_map<dbus_uint32_t, std::pair<size_t, const char*>> attendues_;  // serial → position, reply type
    std::vector<std::optional<Reponse>> recues_;
    std::vector<Evenement> evenements_;
};

// --- Reading replies ----------------------------------------------------------------------------

int Arg::type() const {
    if (!valide_) return DBUS_TYPE_INVALID;
    DBusMessageIter it = it_;
    return dbus_message_iter_get_arg_type(&it);
}

const char* Arg::chaine() const {
    const int t = type();
    if (t != DBUS_TYPE_STRING && t != DBUS_TYPE_OBJECT_PATH && t != DBUS_TYPE_SIGNATURE) return nullptr;
    DBusMessageIter it = it_;
    const char* texte = nullptr;
    dbus_message_iter_get_basic(&it, &texte);
    return texte;
}

Arg Arg::deballe(DBusMessageIter it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return Arg(it);
    DBusMessageIter dedans;
    dbus_message_iter_recurse(&it, &dedans);
    return Arg(dedans);
}

bool Arg::dedans(int conteneur, DBusMessageIter& sous) const {
    if (type() != conteneur) return false;
    DBusMessageIter it = it_;
    dbus_message_iter_recurse(&it, &sous);
    return true;
}

Arg Arg::membre(size_t i) const {
    DBusMessageIter sous;
    if (!dedans(DBUS_TYPE_STRUCT, sous) && !dedans(DBUS_TYPE_DICT_ENTRY, sous)) return {};
    for (size_t k = 0; k < i; ++k)
        if (!dbus_message_iter_next(&sous)) return {};
    return deballe(sous);
}

Arg Arg::entree(const char* cle) const {
    Arg trouvee;
    pourChaque([&](const Arg& e) {
        const char* k = trouvee ? nullptr : e.membre(0).chaine();
        if (k && std::strcmp(k, cle) == 0) trouvee = e.membre(1);
    });
    return trouvee;
}

Arg Message::enfant(size_t i) const {
    DBusMessageIter it;
    if (!m_ || !dbus_message_iter_init(m_, &it)) return {};
    for (size_t k = 0; k < i; ++k)
        if (!dbus_message_iter_next(&it)) return {};
    return Arg::deballe(it);
}

namespace {

// Some bridges (WebKit's) answer a call on an object they dropped, or are dropping, with
// UnknownMethod rather than UnknownObject: "Object does not exist at path …", or "No such
// interface …" naming an interface that every accessible object offers.
bool objetAbandonne(const char* message) {
    if (!message) return false;
    if (std::strstr(message, "Object does not exist")) return true;
    return std::strstr(message, "No such interface") && (std::strstr(message, "org.freedesktop.DBus.Properties") ||
                                                         std::strstr(message, "org.a11y.atspi.Accessible"));
}

}  // namespace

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
                return objetAbandonne(e->message) ? kAXErrorInvalidUIElement : kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            case G_DBUS_ERROR_UNKNOWN_PROPERTY: return kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_INVALID_ARGS: return kAXErrorIllegalArgument;
            default: return kAXErrorFailure;
        }
    }
    return kAXErrorFailure;
}

BusAccessibilite::BusAccessibilite() = default;

BusAccessibilite::~BusAccessibilite() = default;

bool BusAccessibilite::connecte() const { return connexion_ != nullptr; }

std::string BusAccessibilite::nomUnique() const { return connexion_ ? connexion_->nom() : ""; }

void BusAccessibilite::vidanger() {
    if (!connexion_) return;
    for (const Connexion::Evenement& e : connexion_->evenements())
        if (surChangement_ && abonnements_.count(e.emetteur))
            surChangement_({e.emetteur.c_str(), e.chemin.c_str(), e.sorte});
}

namespace {

// The address the session bus's org.a11y.Bus service gives, or "" when there is none.
std::string adresseParLaSession(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    auto c = Connexion::ouvrir(session ? session : "", delai);
    if (!c) return "";
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)"}};
    Reponse r = std::move(c->appeler(appel, delai)[0]);
    if (r.code != kAXErrorSuccess) return "";
    return r.corps.enfant(0).chaine();
}

}  // namespace

// The accessibility bus is found through AT_SPI_BUS_ADDRESS, else through the session bus.
bool BusAccessibilite::connecter() {
    const char* env = std::getenv("AT_SPI_BUS_ADDRESS");
    connexion_ = Connexion::ouvrir(env ? env : "", DELAI_CONNEXION);
    if (!connexion_) connexion_ = Connexion::ouvrir(adresseParLaSession(DELAI_CONNEXION), DELAI_CONNEXION);
    ecouteEnregistree_ = annoncesEnregistrees_ = false;
    return connexion_ != nullptr;
}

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

bool BusAccessibilite::disponible() {
    vidanger();
    if (connexion_ && !connexion_->ouverte()) {
        abonnements_.clear();
        connexion_.reset();
    }
    if (!connexion_ && !connecter()) return false;
    // The registry is a service of the accessibility bus, which starts it when it is asked for
    // (its first client usually does): a registry that ended is started again by this question.
    Reponse r = appelerUn({REGISTRE, RACINE, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)", true},
                          DELAI_CONNEXION);
    if (r.code != kAXErrorSuccess) {
        // No registry, no trust: every request answers "access withdrawn" until a later check
        // finds a registry again.
        abonnements_.clear();
        connexion_.reset();
        return false;
    }
    enregistrerEcoute();
    return true;
}

AXError BusAccessibilite::activerAccessibilite(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    auto c = Connexion::ouvrir(session ? session : "", std::max(delai, DELAI_CONNEXION));
    if (!c) return kAXErrorCannotComplete;
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                              g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
                              nullptr}};
    AXError code = c->appeler(appel, delai)[0].code;
    return code == kAXErrorInvalidUIElement ? kAXErrorCannotComplete : code;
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
            for (const std::string& regle : a->second) connexion_->envoyerSeul(appelBus("RemoveMatch", regle));
        a = abonnements_.erase(a);
    }
    if (!connexion_) return;
    for (const std::string& emetteur : emetteurs) {
        if (emetteur.empty() || abonnements_.count(emetteur)) continue;
        std::vector<std::string>& regles = abonnements_[emetteur];
        for (const EvenementSuivi& e : EVENEMENTS_SUIVIS) {
            if (e.annonce && !annonces_) continue;
            regles.push_back(regleDe(emetteur, e));
            connexion_->envoyerSeul(appelBus("AddMatch", regles.back()));
        }
    }
}

int BusAccessibilite::descripteur() const { return connexion_ ? connexion_->descripteur() : -1; }

namespace {
uint64_t allersRetours_ = 0;
}

uint64_t allersRetours() { return allersRetours_; }

std::vector<Reponse> BusAccessibilite::appeler(std::vector<Appel> appels, double delai) {
    if (!connexion_ || !connexion_->ouverte()) {
        liberer(appels);
        return std::vector<Reponse>(appels.size(), Reponse{kAXErrorAPIDisabled, {}});
    }
    if (!appels.empty()) ++allersRetours_;
    return connexion_->appeler(appels, delai);
}

Reponse BusAccessibilite::appelerUn(Appel appel, double delai) {
    std::vector<Appel> appels;
    appels.push_back(std::move(appel));
    return std::move(appeler(std::move(appels), delai)[0]);
}

}  // namespace tarmilo::linux_
