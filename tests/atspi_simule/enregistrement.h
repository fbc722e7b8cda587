// What a real application answered and announced on the accessibility bus while tarmilo's core
// watched it, scene by scene: a recording (tests/atspi_simule/enregistrements/<name>.json), read
// and written here; and the replies of the simulated bus, built as the real bridges send them.
//
// The file (JSON): "format" (1), "application" (what was recorded and how it was started),
// "montre" (the toolkit's way it shows), "pid", "nomUnique" (tarmilo's connection's name), and
// "scenes", each with its "nom" (what the user did just before), "debut", "cycles" and
// "periode" (the watch's cycles run, scripts/enregistrer), "zones" (what the watch found at its
// end: [{url, titre}]), "evenements" (what the parts were delivered, in order: t, emetteur,
// chemin, sorte as Sorte names it) and "reponses" (each call made: destination, chemin,
// interface, methode, arguments as g_variant_print prints them, with their outcome: code, the
// body as printed ("corps") or the error's name ("erreur"), and t, seconds since the scene
// began).
//
// A reply is built as a real D-Bus message (a method return, or an error), its body written from
// a GVariant with the backend's own writer (atspi_arguments.h), then read back with reponseDe and
// the call's expected reply type, as the real connection reads replies: a body of the wrong type
// fails as it does on the real bus.
//
// Replay: BusSimule (bus_simule.h) built over a recording answers as the application did:
//     BusSimule bus(lireEnregistrement(chemin));   // scene 0 begins: its events are queued
//     ... the parts call, follow and drain the bus ...
//     bus.sceneSuivante();                          // the next scene begins (false past the last)
//     EXPECT_EQ(bus.nonEnregistres(), 0u);          // every call made was recorded
// Scene k answers a call with scene k's outcome for it, else with that of the latest earlier
// scene that recorded it; a call none recorded answers UnknownMethod and is counted. A described
// desktop's bus keeps what it answered as a recording too (BusSimule::enregistre).
//
// A recording keeps an error's name, not its text: the text replayed is the one of the bridges'
// texts that gives the recorded outcome (UnknownMethod for an element gone is GDBus's "Object does
// not exist at path …").
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/json.h"
#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

// A GVariant held: a full or floating reference taken over.
using Variante = std::shared_ptr<GVariant>;
Variante tenirVariante(GVariant* v);

// What an application's bridge did with one call.
struct Issue {
    AXError code = kAXErrorSuccess;  // the outcome the parts got: kAXErrorCannotComplete for no reply
                                     // in time, kAXErrorAPIDisabled for no bus
    Variante corps;                  // the body of a method return (a tuple); none for an empty one
    std::string erreur;              // the D-Bus error name of an error reply; empty otherwise
    std::string texte;               // the error's text
};

// A method return whose body is tuple `corps` (null: no argument).
Issue retour(GVariant* corps);
// An error reply `nom` with text `texte`.
Issue erreurDBus(std::string nom, std::string texte);

// The outcome the real connection gives for a call of reply type `typeReponse` whose bridge did
// `issue`: its reply built as a D-Bus message and read with reponseDe. No reply in time and no
// bus give their code without a message.
Reponse repondre(const Issue& issue, const char* typeReponse);

// A call as a recording names it: destination, path, interface, method, and its arguments
// printed (g_variant_print with types; "()" for none).
struct CleAppel {
    std::string destination, chemin, interface, methode, arguments;
    bool operator==(const CleAppel&) const = default;
};
// The key of `appel` (its parameters are left to it).
CleAppel cleDe(const Appel& appel);

// The names of the event kinds in a recording: the enum's own.
const char* nomDeSorte(Sorte s);
std::optional<Sorte> sorteDeNom(const std::string& nom);

struct EvenementEnregistre {
    double t = 0;  // seconds since the scene began
    std::string emetteur, chemin;
    Sorte sorte = Sorte::enfants;
};

struct ReponseEnregistree {
    CleAppel appel;
    Issue issue;
    double t = 0;  // seconds since the scene began, when the batch was sent
};

struct Scene {
    std::string nom;  // what the user did just before the scene began
    std::vector<EvenementEnregistre> evenements;
    std::vector<ReponseEnregistree> reponses;
};

struct Enregistrement {
    std::string application;  // what was recorded
    std::string montre;       // the toolkit's way the recording shows
    std::string nomUnique;    // the recording connection's own unique name
    std::vector<Scene> scenes;
};

inline constexpr int FORMAT_ENREGISTREMENT = 1;

// The recording in `json`; throws std::runtime_error naming what is wrong (another format, an
// unknown event kind, a body that does not parse).
Enregistrement enregistrementDe(const Json& json);
Json jsonDe(const Enregistrement& e);
// Reads, or writes (2-space indent), the recording file at `chemin`; throws std::runtime_error.
Enregistrement lireEnregistrement(const std::string& chemin);
void ecrireEnregistrement(const Enregistrement& e, const std::string& chemin);

}  // namespace tarmilo::linux_
