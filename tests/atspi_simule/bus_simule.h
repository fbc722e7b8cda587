// A simulated accessibility bus: the backend's parts over it, with no display and no session bus.
//
// It answers the calls of the parts from described trees (applications registered with the
// registry, their elements by object path), or replays a recording (enregistrement.h), every
// reply built as the D-Bus message a real bridge sends and read back as the real connection reads
// it. It is as strict as the real bus and bridges: a name not on the bus answers ServiceUnknown,
// an object the application does not serve the bridge's "unknown object" error, an interface the
// element does not offer the bridge's "no such interface" or "unknown method", a body of the
// wrong type is a failure.
//
// Each application's bridge has the ways of its toolkit (`Facon`, set from its ToolkitName by
// `application`): Qt's answers no Properties.GetAll and tells no child added or removed below
// the application; GTK 3's sockets list none of the children they count; Chromium's ended
// elements still answer, with no role and the defunct state; WebKit's (GDBus) answer "No such
// interface" once dropped; Gecko's holders lose the showing state before their documents.
//
// Events: the changes a test makes (`ajouter`, `retirer`, `renommer`, `finir`, `montrer`,
// `chargerDocument`, or `signaler` alone) queue the events the bridge sends, kept only for the
// trees followed (`suivreArbres`), the announcements' kinds (sorteDAnnonce) only while they are
// followed, and delivered by `vidanger`. `descripteur` is readable while events are pending, or
// when a late answer came.
//
// On demand an application is slow (`ralentir`: it answers each batch `secondes` after it is
// free; a call not answered within the call's timeout gives kAXErrorCannotComplete, and once the
// application owes no more the last late answer comes as a Sorte::reponse event of its element,
// as the real connection tells it), silent (`taire`: never answers), wrong (`fausser`: every
// reply of another type, or `fairEchouer`: every reply an error), gone (`partir`: its name left
// the bus); the bus itself goes down (`couper`). Real waits are those of the slow ones, bounded
// by the calls' timeouts.
//
// Every call is counted by method and kept in `journal`, so that tests can assert what the parts
// asked; `oublierComptes` starts the counts again.
#pragma once

#include <atspi/atspi-constants.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "enregistrement.h"
#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

inline constexpr const char* I_ACCESSIBLE = "org.a11y.atspi.Accessible";
inline constexpr const char* I_COMPOSANT = "org.a11y.atspi.Component";
inline constexpr const char* I_DOCUMENT = "org.a11y.atspi.Document";
inline constexpr const char* I_TEXTE = "org.a11y.atspi.Text";
inline constexpr const char* I_COLLECTION = "org.a11y.atspi.Collection";
inline constexpr const char* I_APPLICATION = "org.a11y.atspi.Application";

// An object on the simulated bus: the unique name that serves it and its path.
struct Objet {
    std::string bus, chemin;
    bool operator==(const Objet&) const = default;
};

// The ways of a toolkit's bridge.
enum Facon : unsigned {
    SANS_GET_ALL = 1u << 0,             // Qt: Properties.GetAll answers UnknownInterface
    PILES_MUETTES = 1u << 1,            // Qt: no child added or removed is told below the application element
    PRISES_MUETTES = 1u << 2,           // GTK 3: a socket lists none of the children it counts (its embedded
                                        // root, given by GetChildAtIndex), and embedding tells nothing
    FANTOMES = 1u << 3,                 // Chromium: an ended element still answers, with no role, no name,
                                        // no child and the defunct state alone
    ABANDONS_SANS_INTERFACE = 1u << 4,  // WebKit: an ended element answers "No such interface" to every
                                        // call, in GDBus's words
    PORTEURS_D_ABORD = 1u << 5,         // Gecko: hiding an element that holds a document hides the holder
                                        // only (its documents keep the showing state), and is told by the
                                        // holder's parent
    ERREURS_GDBUS = 1u << 6,            // GDBus's errors (WebKit, GTK 4): UnknownMethod, "Object does not
                                        // exist at path", "No such interface"
};

// The ways of the bridge of toolkit `boiteAOutils` (an application's ToolkitName).
unsigned faconsDe(std::string_view boiteAOutils);

// An element as a test describes it. `parent`, `enfants` and `fini` are kept by the bus.
struct ElementDecrit {
    uint32_t role = ATSPI_ROLE_PANEL;
    std::set<AtspiStateType> etats{ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE,
                                   ATSPI_STATE_SHOWING};
    std::string nom, description;
    std::vector<std::string> interfaces{I_ACCESSIBLE, I_COMPOSANT};
    std::array<int32_t, 4> etendue{0, 0, 0, 0};  // x, y, width, height
    std::map<std::string, std::string> attributsDocument;
    std::string texte;
    std::optional<Objet> application;  // what GetApplication names, when not its own root
    Objet parent;
    std::vector<Objet> enfants;
    bool fini = false;
};

// An element of role `role` named `nom`.
ElementDecrit element(uint32_t role, std::string nom = "");
// A web document at `adresse`, titled `titre`.
ElementDecrit document(std::string titre, std::string adresse);

// An application on the bus.
struct ApplicationDecrite {
    std::string nomUnique;
    int32_t pid = 0;
    std::string boiteAOutils;  // its ToolkitName
    unsigned facons = 0;
    std::string nomConnu;  // a well-known name it owns too; empty for none
    bool inscrite = true;  // registered with the registry: its root is a child of the desktop
};
// An application of toolkit `boiteAOutils`, with the ways of its bridge.
ApplicationDecrite application(std::string nomUnique, int32_t pid, std::string boiteAOutils);

class BusSimule final : public Bus {
public:
    // An empty desktop.
    BusSimule();
    // The replay of `e`, its first scene begun.
    explicit BusSimule(Enregistrement e);
    ~BusSimule() override;
    BusSimule(const BusSimule&) = delete;
    BusSimule& operator=(const BusSimule&) = delete;

    // --- The described desktop ---
    // Puts application `a` on the bus with root element `racine` (at RACINE); none: a process
    // serving embedded trees only. Gives the root.
    Objet ajouterApplication(ApplicationDecrite a, std::optional<ElementDecrit> racine);
    // Places `e` at `chemin` of `bus`, in no parent's children and untold.
    Objet placer(const std::string& bus, const std::string& chemin, ElementDecrit e);
    // Adds `e` as the last child of `parent` (at a new path of the parent's application, or at
    // `chemin`) and tells it (children changed), as the bridge does.
    Objet ajouter(const Objet& parent, ElementDecrit e, std::string chemin = "");
    // Embeds the tree of root `racine` (another application's) in socket `prise`: it counts one
    // more child, told unless the bridge embeds without a word (PRISES_MUETTES).
    void embarquer(const Objet& prise, const Objet& racine);
    // Removes `o` from its parent's children and ends it, as the bridge tells.
    void retirer(const Objet& o);
    // Ends `o` where it is (its parent still lists it): the defunct event, then whatever its
    // bridge answers for an ended element.
    void finir(const Objet& o);
    void renommer(const Objet& o, std::string nom);
    // Shows or hides `o` and what it holds (only `o` for a holder of documents with
    // PORTEURS_D_ABORD), each change told.
    void montrer(const Objet& o, bool montre);
    // A document loaded at `o`, now at `adresse`.
    void chargerDocument(const Objet& o, std::string adresse);
    // Queues event `sorte` of `o`, as its bridge would send it, when its tree is followed.
    void signaler(const Objet& o, Sorte sorte);
    // The element at `o`, to change without telling. Must exist.
    ElementDecrit& decrit(const Objet& o);

    // --- Behaviour on demand ---
    // Application `bus` answers each batch `secondes` after it is free of the previous ones.
    void ralentir(const std::string& bus, double secondes);
    void taire(const std::string& bus);
    // Every reply of application `bus` is of another type than asked ("(ss)").
    void fausser(const std::string& bus);
    // Every call to application `bus` answers org.freedesktop.DBus.Error.Failed.
    void fairEchouer(const std::string& bus);
    // Application `bus`'s name leaves the bus: it is no longer registered either.
    void partir(const std::string& bus);
    // Application `bus` answers again, at once.
    void retablir(const std::string& bus);
    // The bus refuses (or accepts again) the match rules of `bus`'s events: its tree is not
    // followed, and the following not complete.
    void refuserSuivi(const std::string& bus, bool refuse = true);
    // The bus goes down (or comes back): no connection.
    void couper(bool coupe = true) { coupe_ = coupe; }
    // Called with each call of a batch once the batch is answered: what it changes shows from
    // the next batch on.
    void apresChaqueAppel(std::function<void(const CleAppel&)> f) { apres_ = std::move(f); }

    // --- What was asked ---
    // The calls of method `methode` made so far, to every destination or to `bus`'s.
    size_t compte(std::string_view methode) const;
    size_t compte(std::string_view methode, const std::string& bus) const;
    // The calls made so far to object `o`.
    size_t comptePour(const Objet& o) const;
    const std::vector<CleAppel>& journal() const { return journal_; }
    void oublierComptes() { journal_.clear(); }
    // The trees followed, and whether with the announcements.
    const std::set<std::string>& suivis() const { return suivis_; }
    bool annoncesSuivies() const { return annonces_; }

    // --- The described desktop recorded ---
    // What the described desktop answered and delivered, scene by scene, as a recording of it
    // would have it: replayed, it answers the same calls the same way. A first scene, "depart",
    // begins with the bus.
    const Enregistrement& enregistre() const { return enregistre_; }
    void commencerScene(std::string nom);

    // --- Replay ---
    // Begins the next scene (its events queued); false past the last.
    bool sceneSuivante();
    size_t scene() const { return scene_; }
    // The calls no scene up to the current one recorded (each answered UnknownMethod).
    size_t nonEnregistres() const { return nonEnregistres_; }
    // Those calls.
    const std::vector<CleAppel>& appelsNonEnregistres() const { return appelsNonEnregistres_; }

    // --- Bus ---
    bool disponible() override { return !coupe_; }
    std::vector<Reponse> appeler(std::vector<Appel> appels, double delai) override;
    uint64_t allersRetours() const override { return allersRetours_; }
    AXError lireAccessibilite(double delai, bool& active) override;
    AXError fixerAccessibilite(bool active, double delai) override;
    std::set<std::string> suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                       std::function<void(const Changement&)> surChangement) override;
    bool suiviComplet() const override { return !coupe_ && complet_; }
    void vidanger() override;
    int descripteur() const override { return coupe_ ? -1 : reveil_; }
    std::string nomUnique() const override { return coupe_ ? "" : nomUnique_; }
    bool connecte() const override { return !coupe_; }

    // The desktop's switch, as lireAccessibilite reads it.
    bool accessibiliteActive() const { return accessibilite_; }

private:
    struct Application {
        ApplicationDecrite decrite;
        std::map<std::string, ElementDecrit> elements;
        enum class Conduite { repond, muette, fausse, echoue, partie } conduite = Conduite::repond;
        double lenteur = 0;                                 // seconds per batch
        double libre = 0;                                   // monotonic seconds when it has answered every batch sent
        std::optional<std::pair<std::string, double>> due;  // the last call it owes: path, when answered
        size_t suivant = 1;                                 // of the paths it makes
    };
    struct EnAttente {
        Objet objet;
        Sorte sorte;
    };

    Application* applicationDe(const std::string& nom);
    Issue repondreA(const Appel& a);
    Issue repondreDecrit(const Appel& a);
    Issue repondreBusDBus(const Appel& a);
    Issue repondreBureau(const Appel& a);
    Issue repondreElement(Application& app, const Appel& a);
    Issue repondreFini(const Application& app, const Appel& a, const ElementDecrit& e);
    Issue repondreProprietes(const Application& app, const Appel& a, const ElementDecrit& e);
    Issue repondreRejoue(const Appel& a);
    Issue pasDInterface(const Application& app, const Appel& a) const;
    Issue objetInconnu(const Application& app, const Appel& a) const;
    std::vector<Objet> listes(const Application& app, const ElementDecrit& e) const;
    void parcourir(const Application& app, const std::string& chemin, std::vector<std::string>& sortie) const;
    bool amene(const std::string& emetteur, Sorte s) const;
    void noter(const CleAppel& cle, const Issue& issue, double envoi);
    void rattraper(double maintenant);
    void reveiller();

    std::map<std::string, Application> applications_;  // by unique name
    std::optional<Enregistrement> rejeu_;
    Enregistrement enregistre_;  // of the described desktop
    double debutScene_ = 0;
    size_t scene_ = 0;
    size_t nonEnregistres_ = 0;
    std::vector<CleAppel> appelsNonEnregistres_;
    std::string nomUnique_ = ":1.1";
    bool coupe_ = false;
    bool accessibilite_ = true;
    uint64_t allersRetours_ = 0;
    std::set<std::string> suivis_;
    std::set<std::string> refuses_;
    bool complet_ = true;
    bool annonces_ = false;
    std::function<void(const Changement&)> surChangement_;
    std::vector<EnAttente> evenements_;
    std::function<void(const CleAppel&)> apres_;
    std::vector<CleAppel> journal_;
    int reveil_ = -1;  // a timer file descriptor: readable while events are pending
};

}  // namespace tarmilo::linux_
