/*
 * Wraps another bus, forwards calls to it and turns what passes through into a JSON recording cut
 * into scenes. Calls are noted with their outcome once the wrapped bus has answered, and events
 * are noted as they reach the callback, both in the last scene of the list. Starting a scene
 * resets the clock that the times are measured from. Drains mark how far the latest pass got in
 * the events, which decides what the next scene inherits. Building the recording then drops the
 * answers that earlier scenes already imply.
 */
#include "tools/enregistrer/bus_enregistreur.h"

#include <gio/gio.h>

#include <map>
#include <utility>

namespace tarmilo::linux_ {
namespace {

const char* nomDeSorte(Sorte s) {
    switch (s) {
        case Sorte::enfants: return "enfants";
        case Sorte::nom: return "nom";
        case Sorte::role: return "role";
        case Sorte::fin: return "fin";
        case Sorte::etat: return "etat";
        case Sorte::document: return "document";
        case Sorte::attributs: return "attributs";
        case Sorte::reponse: return "reponse";
    }
    return "";
}

// The error a reply of the bus carried, named after one that the connection reads as `code`:
// the reply itself is not kept by the response. None for a success, and for no reply in time.
const char* erreurDe(AXError code) {
    switch (code) {
        case kAXErrorSuccess:
        case kAXErrorCannotComplete: return nullptr;
        case kAXErrorInvalidUIElement: return "org.freedesktop.DBus.Error.UnknownObject";
        case kAXErrorAttributeUnsupported: return "org.freedesktop.DBus.Error.UnknownMethod";
        case kAXErrorIllegalArgument: return "org.freedesktop.DBus.Error.InvalidArgs";
        case kAXErrorAPIDisabled: return "org.freedesktop.DBus.Error.Disconnected";
        default: return "org.freedesktop.DBus.Error.Failed";
    }
}

// A missing key reads as an empty string, so a reply without a body and one with an empty body
// compare equal.
std::string chaine(const Json& j, const char* cle) { return j.contains(cle) ? j[cle].get<std::string>() : ""; }

// What identifies a call, and what it gave.
std::string cleDAppel(const Json& r) {
    // The separator keeps field boundaries apart: without it, "ab" then "c" would give the same
    // key as "a" then "bc".
    return chaine(r, "destination") + '\x1f' + chaine(r, "chemin") + '\x1f' + chaine(r, "interface") + '\x1f' +
           chaine(r, "methode") + '\x1f' + chaine(r, "arguments");
}
// The time is left out, so the same answer at two moments counts as one outcome. `code` must
// already be set.
std::string issueDAppel(const Json& r) {
    return std::to_string(r["code"].get<AXError>()) + '\x1f' + chaine(r, "corps") + '\x1f' + chaine(r, "erreur");
}

}  // namespace

std::string texteVariante(GVariant* valeur) {
    if (!valeur) return "()";
    gchar* texte = g_variant_print(valeur, TRUE);
    std::string s = texte;
    g_free(texte);
    return s;
}

std::string texteCorps(DBusMessage* message) {
    if (!message) return "";
    // GIO reads a message whole, its serials included: one built here rather than received has
    // none.
    DBusMessage* copie = dbus_message_copy(message);
    if (!copie) return "";
    // Serials are set on the copy, which leaves the caller's message as it was.
    if (dbus_message_get_serial(copie) == 0) dbus_message_set_serial(copie, 1);
    if (dbus_message_get_reply_serial(copie) == 0) dbus_message_set_reply_serial(copie, 1);
    char* octets = nullptr;
    int taille = 0;
    const bool ecrit = dbus_message_marshal(copie, &octets, &taille);
    dbus_message_unref(copie);
    if (!ecrit) return "";
    GDBusMessage* g = g_dbus_message_new_from_blob(reinterpret_cast<guchar*>(octets), static_cast<gsize>(taille),
                                                   G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
    dbus_free(octets);
    if (!g) return "";
    GVariant* corps = g_dbus_message_get_body(g);
    // The body belongs to `g`, so its text is taken before `g` is released.
    std::string s = corps ? texteVariante(corps) : "";
    g_object_unref(g);
    return s;
}

void BusEnregistreur::commencerScene(const std::string& nom, int cycles, double periode) {
    debut_ = std::chrono::steady_clock::now();
    if (scenes_.empty()) premiere_ = debut_;
    Scene s;
    if (!scenes_.empty()) {
        const Scene& avant = scenes_.back();
        // With five events and `apresPasse` at 3, events 3 and 4 are copied and also stay in the
        // old scene. If no pass was marked, the index is 0 and they are all copied.
        for (size_t i = avant.apresPasse; i < avant.evenements.size(); ++i) {
            s.evenements.push_back(avant.evenements[i]);
            s.evenements.back()["t"] = 0.0;
        }
    }
    s.nom = nom;
    s.debut = std::chrono::duration<double>(debut_ - premiere_).count();
    s.cycles = cycles;
    s.periode = periode;
    // `avant` refers into `scenes_`, which this may reallocate, so the copying has to be finished
    // by here.
    scenes_.push_back(std::move(s));
}

void BusEnregistreur::finirScene(Json zones) { scene().zones = std::move(zones); }

double BusEnregistreur::instant() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut_).count();
}

// Traffic can come before a scene is started; it then opens one named "debut". The reference holds
// only until the next scene is added.
BusEnregistreur::Scene& BusEnregistreur::scene() {
    if (scenes_.empty()) commencerScene("debut", 0, 0);
    return scenes_.back();
}

// Kept once per outcome in the scene, where it came last.
void BusEnregistreur::noter(Json reponse) {
    Scene& s = scene();
    const std::string cle = cleDAppel(reponse) + '\x1e' + issueDAppel(reponse);
    // The older entry is blanked, not erased, because `places` holds indexes into the list.
    // Outcomes A, B, A leave null, B, A.
    if (auto avant = s.places.find(cle); avant != s.places.end()) s.reponses[avant->second] = nullptr;
    s.places[cle] = s.reponses.size();
    s.reponses.push_back(std::move(reponse));
}

std::vector<Reponse> BusEnregistreur::appeler(std::vector<Appel> appels, double delai) {
    const double t = instant();
    std::vector<Json> notes;
    // The calls are described before forwarding, since `appels` is moved into the wrapped bus. The
    // batch shares one time, taken before it is sent.
    for (const Appel& a : appels)
        notes.push_back({{"destination", a.destination},
                         {"chemin", a.chemin},
                         {"interface", a.interface},
                         {"methode", a.methode},
                         {"arguments", texteVariante(a.parametres)}});
    std::vector<Reponse> reponses = bus_->appeler(std::move(appels), delai);
    for (size_t i = 0; i < notes.size() && i < reponses.size(); ++i) {
        Json& n = notes[i];
        n["code"] = reponses[i].code;
        if (reponses[i].code == kAXErrorSuccess) {
            if (std::string corps = texteCorps(reponses[i].corps.brut()); !corps.empty()) n["corps"] = corps;
        } else if (const char* erreur = erreurDe(reponses[i].code)) {
            n["erreur"] = erreur;
        }
        n["t"] = t;
        noter(std::move(n));
    }
    return reponses;
}

void BusEnregistreur::vidanger() {
    // Draining comes first, so the events it delivers count as taken by the pass. Later drains of
    // the same cycle leave the mark alone.
    bus_->vidanger();
    if (!passeAttendue_) return;
    passeAttendue_ = false;
    scene().apresPasse = scene().evenements.size();
}

std::set<std::string> BusEnregistreur::suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                                    std::function<void(const Changement&)> surChangement) {
    return bus_->suivreArbres(emetteurs, annonces, [this, surChangement](const Changement& c) {
        // Recorded before the caller's callback runs, so calls that callback makes are noted after
        // the event.
        scene().evenements.push_back(
            {{"t", instant()}, {"emetteur", c.emetteur}, {"chemin", c.chemin}, {"sorte", nomDeSorte(c.sorte)}});
        if (surChangement) surChangement(c);
    });
}

Json BusEnregistreur::enregistrement(Json entete) const {
    Json e = std::move(entete);
    e["nomUnique"] = bus_->nomUnique();
    e["scenes"] = Json::array();
    std::map<std::string, std::string> rejouees;  // per call, the outcome a replay gives it from the scenes so far
    for (const Scene& s : scenes_) {
        std::map<std::string, std::string> dernieres;  // per call, its last outcome in this scene
        for (const Json& r : s.reponses)
            if (!r.is_null()) dernieres[cleDAppel(r)] = issueDAppel(r);
        Json reponses = Json::array();
        for (const Json& r : s.reponses) {
            if (r.is_null()) continue;
            auto avant = rejouees.find(cleDAppel(r));
            // The choice is made per call, on its last outcome in the scene. If earlier scenes
            // left it at A, then B followed by A drops both, while A followed by C keeps both.
            if (avant == rejouees.end() || avant->second != dernieres[cleDAppel(r)]) reponses.push_back(r);
        }
        // Updated only after the filtering, which must compare with earlier scenes and not with
        // this one.
        for (auto& [cle, issue] : dernieres) rejouees[cle] = issue;
        e["scenes"].push_back({{"nom", s.nom},
                               {"debut", s.debut},
                               {"cycles", s.cycles},
                               {"periode", s.periode},
                               {"evenements", s.evenements},
                               {"reponses", std::move(reponses)},
                               {"zones", s.zones}});
    }
    return e;
}

}  // namespace tarmilo::linux_
