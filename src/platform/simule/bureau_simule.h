// The simulated desktop: an in-memory `Plateforme` that tests, fuzzers and benchmarks drive.
//
// It holds applications (by process id) and their elements, each element with attributes in
// the order they were set; a process list with executable paths; bundles; symbolic links; a
// clock that only moves when told; the window server's list of windows, set whole. Failures
// of every kind the accessibility interface knows can be injected at will, and every request
// is counted.
//
// Identity: every element reference the desktop hands out (from `application`, from a read of
// "AXChildren" or "AXParent", from a hit test...) is a new wrapper around the same node, so
// code that compares references instead of asking `memeElement` fails. A `RepresentantSimule`
// counts as the element it stands for, wherever the desktop takes an element.
//
// Order of the checks made on every accessibility request on an element:
//   `avantRequete` is called; access withdrawn → kAXErrorAPIDisabled; a reference this desktop
//   did not make → kAXErrorIllegalArgument; element destroyed or its process ended →
//   kAXErrorInvalidUIElement; application frozen or never started → kAXErrorCannotComplete
//   (the clock moves on by the messaging timeout in force); a failure injected with
//   `echecRequete` → that code. `fixerDelaiMessages` is local and only records the timeout.
//
// The messaging timeout in force for a request on an element is the one set on that element
// (0 sets none), else the global one, which only a setting on the system-wide element changes,
// else the interface's default of 6 seconds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "access/plateforme.h"

namespace tarmilo {

// An element of another backend that stands for a node of a simulated desktop, as a backend
// tested over this desktop (through a stand-in of its system's interfaces) hands out: the
// desktop and its elements take it for the simulated element it stands for.
class RepresentantSimule {
public:
    virtual ~RepresentantSimule() = default;
    virtual const Element& elementSimule() const = 0;
};

class BureauSimule final : public Plateforme {
public:
    // The kinds of request, for the counters.
    enum class Requete : uint8_t {
        valeursMultiples,
        valeur,
        nomsAttributs,
        ecriture,
        elementALaPosition,
        pid,
        delaiMessages,
    };
    static constexpr size_t NOMBRE_SORTES = 7;

    // One call of `ecrireValeur`, with the code it answered.
    struct Ecriture {
        Element element;
        std::string nom;
        Valeur valeur;
        AXError code = 0;
    };

    BureauSimule();

    // --- Building the desktop ---
    // The application element of `pid`, made (role "AXApplication") on the first call. An
    // application made here answers requests even when `creerElementApplication` came first.
    Element application(int32_t pid);
    // The system-wide element (the one `creerElementSysteme` gives), to set
    // "AXFocusedApplication" and the like on it.
    Element systeme();
    // A new element of the application of `pid`, without attributes.
    Element nouvelElement(int32_t pid);
    // A new element of the parent's application with "AXRole" (and "AXTitle" when `titre` is
    // not empty), appended to the parent's "AXChildren", its "AXParent" set to the parent.
    Element enfant(const Element& parent, std::string role, std::string titre = "");
    // Sets an attribute: a new name goes after the others, a known one keeps its place.
    void fixer(const Element& e, const std::string& nom, Valeur v);
    void retirer(const Element& e, const std::string& nom);
    // Makes `e` the topmost element hit at the points of `cadre` (left and top edges included,
    // right and bottom excluded).
    void placer(const Element& e, Rect cadre);
    // Makes the points of `cadre` answer the hit test with success and no element.
    void placerSansElement(Rect cadre);

    // --- Failures ---
    // Every request on `e` fails with `code` (0 clears it).
    void echecRequete(const Element& e, AXError code);
    // Attribute `nom` of `e` fails with `code`, in batches and single reads (0 clears it).
    void echecAttribut(const Element& e, const std::string& nom, AXError code);
    // Only the request for the attribute names of `e` fails with `code` (0 clears it).
    void echecNoms(const Element& e, AXError code);
    // The batch read of `e` succeeds and gives `brute` as it is, whatever the names asked
    // (a shorter or longer array, something else, nothing); `retablirLot` undoes it.
    void remplacerLot(const Element& e, ValeurOpt brute);
    void retablirLot(const Element& e);
    // The element no longer exists.
    void detruire(const Element& e);
    // The application of `pid` stops (true) or starts again (false) answering.
    void figer(int32_t pid, bool fige);
    // The process ends: it leaves the process list and its elements no longer exist.
    void terminer(int32_t pid);
    // The process of `pid` ends (as `terminer`) and its pid goes to a new process: from now
    // on `application(pid)` and `creerElementApplication(pid)` give the new one's element,
    // while every element of the old one stays gone.
    void reutiliserPid(int32_t pid);
    // Accessibility access withdrawn (true) or given back (false) for every request.
    void retirerAcces(bool retire);
    // Called before each accessibility request on an element (the system-wide element for a
    // hit test), so that a test can destroy or freeze something in the middle of a walk. It
    // is not called again for requests it makes itself.
    std::function<void(const Element&)> avantRequete;

    // --- Trust and writes ---
    void fixerConfiance(bool confiance);
    // The code `ecrireValeur` answers for attribute `nom` (0 by default). A write never
    // changes the attributes: it is only recorded.
    void resultatEcriture(const std::string& nom, AXError code);
    const std::vector<Ecriture>& ecritures() const { return ecritures_; }

    // --- Processes, bundles, links ---
    // Listed by `listerPids` in the order they were added; no path means unreadable.
    void ajouterProcessus(int32_t pid, std::optional<std::string> cheminExecutable);
    void retirerProcessus(int32_t pid);
    void ajouterBundle(const std::string& chemin, std::optional<std::string> identifiant,
                       std::optional<std::string> executable);
    // How many times `identifiantDeBundle` opened the bundle at `chemin`.
    int lecturesIdentifiant(const std::string& chemin) const;
    // How many times `listerPids` was called.
    int listages() const { return listages_; }
    // `chemin` is a symbolic link to `cible` (an absolute path).
    void lien(const std::string& chemin, const std::string& cible);

    // --- Window server ---
    // What `copierListeFenetres` answers from now on (none: no list), and the seconds the
    // clock moves on during each such request. The desktop starts with an empty list.
    void fixerListeFenetres(ListeFenetres liste, double duree = 0) {
        listeFenetres_ = std::move(liste);
        dureeListeFenetres_ = duree;
    }
    int demandesListeFenetres() const { return demandesListeFenetres_; }

    // --- Announcements ---
    // One announcement of an application about one of its elements.
    struct AnnonceSimulee {
        Element element;
        std::string notification;  // as macOS names it: "AXTitleChanged", "AXLoadComplete"...
    };
    // `e`'s application announces `notification` about `e`, `dans` seconds from now on the
    // clock; `changement` is made to the desktop at that moment, before the announcement goes
    // out. Announcements go out in the order of their moments, while the platform waits.
    void annoncer(const Element& e, std::string notification, double dans = 0, std::function<void()> changement = {});
    // Moves the clock on to the next announcement due by `echeance` (monotonic seconds), makes
    // its change and gives it; with none due, moves the clock on to `echeance` and gives none.
    std::optional<AnnonceSimulee> prochaineAnnonce(double echeance);
    // What a notification tells the tick, as the macOS backend reads it: a new or ended element
    // or a page loaded changes the tree; a new title, value, place, size or front-most window
    // changes what is read; REPONSE_TARDIVE, an answer that came late; any other notification
    // tells nothing.
    static Annonce genreDe(const std::string& notification);
    // The notification of an answer to a request that had not been answered in time, about the
    // element asked, as an AT-SPI application's late reply still reaches the backend (a Mac has
    // none).
    static constexpr const char* REPONSE_TARDIVE = "réponse tardive";
    // From now on, each wait for an announcement first reads what already came, which takes
    // `secondes` of the clock, and gives what it found there even when its deadline has passed
    // meanwhile, as a backend that reads its connections before it looks at the clock does.
    // 0 (the default): a wait gives nothing past its deadline.
    void fixerLectureDesAnnonces(double secondes) { lectureDesAnnonces_ = secondes; }
    // The attributes whose every change the application of process `pid` announces (none by
    // default): `nonAnnonces` leaves them out for its elements.
    void fixerAnnoncees(int32_t pid, std::vector<std::string> noms) { annoncees_[pid] = std::move(noms); }
    // The next `n` calls of `ecouterAnnonces` are refused, as by an application that does not
    // answer yet.
    void fixerEcoutesRefusees(int n) { ecoutesRefusees_ = n; }
    // What the platform was last asked to listen to, and how many times it was asked.
    const Ecoute& ecoute() const { return ecoute_; }
    int ecoutes() const { return ecoutes_; }

    // --- Passes ---
    // The passes announced, in order; whether one is in progress; the batch reads made during
    // one that asked other attributes than it announced (a backend that reads ahead would have
    // answered them from the application, one request each).
    const std::vector<PolitiqueDePasse>& passes() const { return passes_; }
    bool passeEnCours() const { return passeEnCours_; }
    uint64_t lecturesHorsPolitique() const { return lecturesHorsPolitique_; }

    // --- For a stand-in of a system's interfaces that answers from this desktop ---
    // Where an element belongs, as the desktop knows it without asking its application (no
    // request counted, no failure met); none for an element this desktop did not make.
    struct Appartenance {
        int32_t pid;
        Element application;  // the element of its application
        bool existe;          // neither destroyed nor of a process that ended
    };
    std::optional<Appartenance> appartenance(const Element& e) const;
    // A message to the application of `e` that reads none of its attributes (a notification
    // registered or removed): what it meets there, an application that does not answer making
    // the sender wait out the timeout in effect for `e`. Counted as no request.
    AXError messageApplication(const Element& e);

    // --- Clock (the wall clock starts at 1'000'000 s, the monotonic one at 1'000 s) ---
    // Sets the wall clock only, as a person setting the time would.
    void fixerHeure(double secondes) { heure_ = secondes; }
    // Time passes: both clocks move on.
    void avancer(double secondes) {
        heure_ += secondes;
        monotone_ += secondes;
    }

    // --- Counters: every call of an accessibility operation on an element, by kind ---
    uint64_t requetes() const;
    uint64_t requetes(Requete sorte) const { return compteurs_[static_cast<size_t>(sorte)]; }
    // The requests on an element that failed as a whole with `code` before reaching any
    // attribute (access withdrawn, unknown or vanished element, application not answering,
    // failure injected with `echecRequete`).
    uint64_t refusees(AXError code) const;
    void remettreCompteurs() {
        compteurs_ = {};
        refus_.clear();
    }

    // --- Plateforme ---
    bool processusDeConfiance() override { return confiance_; }
    Element creerElementSysteme() override { return systeme(); }
    Element creerElementApplication(int32_t pid) override;
    AXError fixerDelaiMessages(const Element& element, float secondes) override;
    AXError copierValeursMultiples(const Element& element, const std::vector<std::string>& noms,
                                   ValeurOpt& sortie) override;
    AXError copierValeur(const Element& element, const std::string& nom, ValeurOpt& sortie) override;
    AXError copierNomsAttributs(const Element& element, ValeurOpt& sortie) override;
    AXError ecrireValeur(const Element& element, const std::string& nom, const Valeur& valeur) override;
    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) override;
    AXError pidDeElement(const Element& element, int32_t& pid) override;
    std::vector<int32_t> listerPids() override;
    std::optional<std::string> cheminExecutable(int32_t pid) override;
    std::optional<std::string> identifiantDeBundle(const std::string& chemin) override;
    std::optional<std::string> executableDeBundle(const std::string& chemin) override;
    std::string resoudreLiens(const std::string& chemin) override;
    int signalNul(int32_t pid) override;
    ListeFenetres copierListeFenetres() override;
    double maintenant() override { return heure_; }
    double monotone() override { return monotone_; }
    // Delivers the announcements of the application listened to, by their notification's
    // meaning (`genreDe`); those of other applications, and every one while none is listened
    // to, are dropped when their moment comes.
    Annonce attendreAnnonce(double echeance) override;
    std::vector<std::string> nonAnnonces(const Element& element, const std::vector<std::string>& noms) override;
    // Refused while `fixerEcoutesRefusees` says so: the call is counted, nothing changes.
    bool ecouterAnnonces(const Ecoute& ecoute) override {
        ++ecoutes_;
        if (ecoutesRefusees_ > 0) {
            --ecoutesRefusees_;
            return false;
        }
        ecoute_ = ecoute;
        return true;
    }
    void commencerPasse(const PolitiqueDePasse& politique) override {
        passes_.push_back(politique);
        passeEnCours_ = true;
    }
    bool finirPasse() override {
        passeEnCours_ = false;
        return true;
    }

private:
    // The first announcement of the application listened to due by `echeance`; those before it
    // are dropped.
    Annonce annonceEcoutee(double echeance);
    static constexpr uint32_t AUCUN = UINT32_MAX;

    struct Application {
        int32_t pid = 0;
        uint32_t noeud = AUCUN;  // its application element
        bool repond = false;     // made by `application`, not only asked for by pid
        bool figee = false;
        bool terminee = false;
    };
    struct Attribut {
        std::string nom;
        Valeur valeur;
    };
    struct Noeud {
        uint32_t app = 0;  // index in `apps_`
        bool detruit = false;
        AXError echec = 0;
        AXError echecNoms = 0;
        float delai = 0;  // messaging timeout set on it, 0 when none
        std::vector<Attribut> attributs;
        std::vector<std::pair<std::string, AXError>> echecsAttributs;
        std::optional<ValeurOpt> lotRemplace;
    };
    struct Bundle {
        std::optional<std::string> identifiant;
        std::optional<std::string> executable;
    };

    static Attribut* attribut(Noeud& n, const std::string& nom);
    uint32_t creerNoeud(uint32_t app);
    uint32_t appDuPid(int32_t pid);
    Element reference(uint32_t noeud) const;
    uint32_t noeudDe(const Element& e) const;
    uint32_t noeudConnu(const Element& e) const;
    Noeud& noeud(const Element& e) { return noeuds_[noeudConnu(e)]; }
    AXError admettre(Requete sorte, const Element& e, uint32_t& id);
    AXError refuser(AXError code);
    AXError etatDuNoeud(uint32_t id);
    AXError etatApplication(const Noeud& n);
    double delaiEnVigueur(const Noeud& n) const;
    Valeur exporter(const Valeur& v) const;
    AXError valeurAttribut(const Noeud& n, const std::string& nom, Valeur& sortie) const;

    std::vector<Noeud> noeuds_;
    std::vector<Application> apps_;  // index 0: the system-wide element's own
    std::unordered_map<int32_t, uint32_t> appsParPid_;
    std::vector<std::pair<uint32_t, Rect>> placements_;  // bottom to top
    bool confiance_ = true;
    bool accesRetire_ = false;
    float delaiSysteme_ = 0;
    bool dansAvantRequete_ = false;
    std::unordered_map<std::string, AXError> resultatsEcriture_;
    std::vector<Ecriture> ecritures_;
    std::vector<std::pair<int32_t, std::optional<std::string>>> processus_;
    std::map<std::string, Bundle> bundles_;
    std::map<std::string, int> lecturesIdentifiant_;
    std::map<std::string, std::string> liens_;
    struct AnnonceEnAttente {
        double quand;
        uint64_t ordre;  // of the call that made it, for announcements of the same moment
        AnnonceSimulee annonce;
        std::function<void()> changement;
    };
    double heure_ = 1'000'000.0;
    double monotone_ = 1'000.0;
    std::vector<AnnonceEnAttente> annonces_;
    std::map<int32_t, std::vector<std::string>> annoncees_;  // pid → the attributes its application announces
    uint64_t ordreAnnonces_ = 0;
    double lectureDesAnnonces_ = 0;
    Ecoute ecoute_;
    int ecoutes_ = 0;
    int ecoutesRefusees_ = 0;
    std::vector<PolitiqueDePasse> passes_;
    bool passeEnCours_ = false;
    uint64_t lecturesHorsPolitique_ = 0;
    ListeFenetres listeFenetres_{std::in_place};
    double dureeListeFenetres_ = 0;
    int demandesListeFenetres_ = 0;
    std::array<uint64_t, NOMBRE_SORTES> compteurs_{};
    int listages_ = 0;
    std::map<AXError, uint64_t> refus_;
};

}  // namespace tarmilo
