/*
 * Converts recordings between their JSON form and Enregistrement, and turns an Issue into the
 * Reponse the backend would read from a real reply. Loading goes from lireEnregistrement through
 * enregistrementDe to lire, which rebuilds each body from its printed text and each error text
 * from its name and code; saving goes back through jsonDe. On the reply side, repondre writes a
 * D-Bus message and has reponseDe read it with the type the call expects. Both sides depend on
 * GVariants being printed with their types, since the printed text serves as stored body and as
 * part of a call's key.
 */
#include "enregistrement.h"

#include <dbus/dbus.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace tarmilo::linux_ {
namespace {

// Indexed by the numeric value of Sorte in both directions, so the order here must be the enum's,
// and a kind added there needs its name at the same position.
constexpr const char* SORTES[] = {"enfants", "nom", "role", "fin", "etat", "document", "attributs", "reponse"};

// Types are printed because analyser parses with no expected type: an unsigned 5 printed as
// "(uint32 5,)" comes back unsigned, while "(5,)" would come back as an int32. Null prints like
// the empty tuple, so a call without parameters has one key only.
std::string imprimer(GVariant* v) {
    if (!v) return "()";
    gchar* texte = g_variant_print(v, TRUE);
    std::string s(texte);
    g_free(texte);
    return s;
}

Variante analyser(const std::string& texte) {
    GError* e = nullptr;
    GVariant* v = g_variant_parse(nullptr, texte.c_str(), nullptr, nullptr, &e);
    if (!v) {
        std::string message = e ? e->message : "";
        if (e) g_error_free(e);
        throw std::runtime_error("body that does not parse: " + texte + " (" + message + ")");
    }
    // A message body is a list of arguments, so a lone value such as "5" parses but is refused
    // here.
    if (!g_variant_is_of_type(v, G_VARIANT_TYPE_TUPLE)) {
        g_variant_unref(v);
        throw std::runtime_error("body that is no tuple: " + texte);
    }
    return tenirVariante(v);
}

// The code the real connection gives for error reply `nom` with text `texte`.
AXError codeDeErreurDBus(const std::string& nom, const std::string& texte) {
    // The GError exists only to go through codeDeErreur, so that the mapping from names to codes
    // stays the backend's own.
    GError* e = g_dbus_error_new_for_dbus_error(nom.c_str(), texte.c_str());
    const AXError code = codeDeErreur(e);
    g_error_free(e);
    return code;
}

// A recording keeps an error's name, not its text; the text replayed is the one of the bridges'
// texts that gives the recorded outcome (UnknownMethod stands for an element gone in the words of
// GDBus's bridges, for an interface lacking otherwise).
std::string texteDonnant(const std::string& nom, AXError code, const std::string& chemin) {
    const std::string textes[] = {"", "Object does not exist at path “" + chemin + "”"};
    // The empty text comes first: the sentence with the path is used only when the name alone does
    // not give the recorded code. If neither does, the text stays empty.
    for (const std::string& t : textes)
        if (codeDeErreurDBus(nom, t) == code) return t;
    return "";
}

// Whether `code` stands for no message at all: no reply in time, or no bus.
bool sansMessage(AXError code) { return code == kAXErrorCannotComplete || code == kAXErrorAPIDisabled; }

// A missing key is reported by its name; a value of the wrong type throws nlohmann's exception,
// which enregistrementDe converts.
template <class T>
T champ(const Json& j, const char* cle) {
    if (!j.contains(cle)) throw std::runtime_error(std::string("missing key: ") + cle);
    return j.at(cle).get<T>();
}

}  // namespace

Variante tenirVariante(GVariant* v) {
    // Taking the reference sinks a floating one and keeps a full one as it is, so the caller must
    // not unref `v` afterwards. The deleter tests for null because shared_ptr calls it even when
    // it was built from a null pointer.
    return Variante(v ? g_variant_take_ref(v) : nullptr, [](GVariant* p) {
        if (p) g_variant_unref(p);
    });
}

Issue retour(GVariant* corps) { return {kAXErrorSuccess, tenirVariante(corps), "", ""}; }

Issue erreurDBus(std::string nom, std::string texte) {
    // The members are initialized in order, so the code is computed before the two strings are
    // moved from.
    return {codeDeErreurDBus(nom, texte), {}, std::move(nom), std::move(texte)};
}

Reponse repondre(const Issue& issue, const char* typeReponse) {
    // An outcome with a failure code but neither error name nor body has nothing to put in a
    // message either, so its code is passed on. A success without a body goes on and becomes an
    // empty method return.
    if (sansMessage(issue.code) || (issue.erreur.empty() && !issue.corps && issue.code != kAXErrorSuccess))
        return {issue.code, {}};
    const bool erreur = !issue.erreur.empty();
    DBusMessage* m = dbus_message_new(erreur ? DBUS_MESSAGE_TYPE_ERROR : DBUS_MESSAGE_TYPE_METHOD_RETURN);
    bool ecrit = m != nullptr;
    if (ecrit && erreur) {
        const char* texte = issue.texte.c_str();
        ecrit = dbus_message_set_error_name(m, issue.erreur.c_str()) &&
                dbus_message_append_args(m, DBUS_TYPE_STRING, &texte, DBUS_TYPE_INVALID);
    } else if (ecrit) {
        ecrit = ecrireArguments(m, issue.corps.get());
    }
    // From here the code comes from reading the message, not from issue.code. The message is
    // released only after that reading; one that could not be built gives kAXErrorFailure.
    Reponse r = ecrit ? reponseDe(m, typeReponse) : Reponse{kAXErrorFailure, {}};
    if (m) dbus_message_unref(m);
    return r;
}

CleAppel cleDe(const Appel& a) { return {a.destination, a.chemin, a.interface, a.methode, imprimer(a.parametres)}; }

const char* nomDeSorte(Sorte s) { return SORTES[static_cast<size_t>(s)]; }

std::optional<Sorte> sorteDeNom(const std::string& nom) {
    for (size_t i = 0; i < std::size(SORTES); ++i)
        if (nom == SORTES[i]) return static_cast<Sorte>(i);
    return std::nullopt;
}

// --- The file ------------------------------------------------------------------------------------

namespace {

Enregistrement lire(const Json& j) {
    // The object test comes first because value() throws on anything else; a missing format reads
    // as 0 and is refused.
    if (!j.is_object() || j.value("format", 0) != FORMAT_ENREGISTREMENT)
        throw std::runtime_error("not a recording of format " + std::to_string(FORMAT_ENREGISTREMENT));
    Enregistrement e{champ<std::string>(j, "application"), j.value("montre", ""), j.value("nomUnique", ""), {}};
    for (const Json& s : champ<Json>(j, "scenes")) {
        Scene scene{s.value("nom", ""), {}, {}};
        for (const Json& ev : s.value("evenements", Json::array())) {
            const auto sorte = sorteDeNom(champ<std::string>(ev, "sorte"));
            if (!sorte) throw std::runtime_error("unknown event kind: " + ev.at("sorte").dump());
            scene.evenements.push_back(
                {ev.value("t", 0.0), champ<std::string>(ev, "emetteur"), champ<std::string>(ev, "chemin"), *sorte});
        }
        for (const Json& r : s.value("reponses", Json::array())) {
            ReponseEnregistree rep{
                {champ<std::string>(r, "destination"), champ<std::string>(r, "chemin"),
                 champ<std::string>(r, "interface"), champ<std::string>(r, "methode"), r.value("arguments", "()")},
                {static_cast<AXError>(champ<int>(r, "code")), {}, r.value("erreur", ""), ""},
                r.value("t", 0.0)};
            if (r.contains("corps")) rep.issue.corps = analyser(r.at("corps").get<std::string>());
            // Needs the code and the path already read, as the text is chosen to give that code
            // again in repondre.
            if (!rep.issue.erreur.empty())
                rep.issue.texte = texteDonnant(rep.issue.erreur, rep.issue.code, rep.appel.chemin);
            scene.reponses.push_back(std::move(rep));
        }
        e.scenes.push_back(std::move(scene));
    }
    return e;
}

}  // namespace

Enregistrement enregistrementDe(const Json& j) {
    try {
        return lire(j);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(e.what());
    }
}

Json jsonDe(const Enregistrement& e) {
    Json scenes = Json::array();
    for (const Scene& s : e.scenes) {
        Json evenements = Json::array(), reponses = Json::array();
        for (const EvenementEnregistre& ev : s.evenements)
            evenements.push_back(
                {{"t", ev.t}, {"emetteur", ev.emetteur}, {"chemin", ev.chemin}, {"sorte", nomDeSorte(ev.sorte)}});
        for (const ReponseEnregistree& r : s.reponses) {
            Json j = {{"destination", r.appel.destination}, {"chemin", r.appel.chemin},
                      {"interface", r.appel.interface},     {"methode", r.appel.methode},
                      {"arguments", r.appel.arguments},     {"code", static_cast<int>(r.issue.code)}};
            // Left out when null, so that lire gives back a null body rather than an empty tuple.
            if (r.issue.corps) j["corps"] = imprimer(r.issue.corps.get());
            if (!r.issue.erreur.empty()) j["erreur"] = r.issue.erreur;
            j["t"] = r.t;
            reponses.push_back(std::move(j));
        }
        scenes.push_back({{"nom", s.nom}, {"evenements", std::move(evenements)}, {"reponses", std::move(reponses)}});
    }
    return {{"format", FORMAT_ENREGISTREMENT},
            {"application", e.application},
            {"montre", e.montre},
            {"nomUnique", e.nomUnique},
            {"scenes", std::move(scenes)}};
}

Enregistrement lireEnregistrement(const std::string& chemin) {
    std::ifstream f(chemin);
    if (!f) throw std::runtime_error("cannot read " + chemin);
    Json j;
    try {
        j = Json::parse(f);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(chemin + ": " + e.what());
    }
    return enregistrementDe(j);
}

void ecrireEnregistrement(const Enregistrement& e, const std::string& chemin) {
    std::ofstream f(chemin);
    f << jsonDe(e).dump(2) << '\n';
    // This one test also covers a file that could not be opened, since writing to a failed stream
    // leaves it failed.
    if (!f) throw std::runtime_error("cannot write " + chemin);
}

}  // namespace tarmilo::linux_
