/*
 * Runs tick() again and again against a simulated desktop, upsets that desktop from one seeded
 * generator, and stops at the first broken check. Course owns the generator and the result; an
 * episode builds its own BureauSimule and a Monde that draws from the same generator, so the order
 * of draws shapes the whole run. Monde acts before a tick through secouer() and inside it through
 * the desktop's request hook. Written lines reach ControleLignes by a callback, while Course
 * checks exceptions, request counts, state sizes, late trust reports and memory. Settings, state,
 * platform and line destination are global, so episodes must run one after another.
 */
#include "chaos/chaos.h"

#include <malloc.h>

#include <exception>
#include <memory>
#include <random>
#include <sstream>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "chaos/bornes_requetes.h"
#include "frame/etat.h"
#include "frame/tick.h"
#include "output/ligne.h"
#include "platform/simule/bureau_simule.h"
#include "process/schema_lignes.h"
#include "target/confiance.h"

namespace tarmilo::chaos {
namespace {

using nlohmann::json;

// The identifier put in reglages.bundles; Monde gives it to the first two paths below.
constexpr const char* BUNDLE = "org.exemple.app";
// The watched bundle at two places (the same bundle twice), and another application.
const std::vector<std::string> BUNDLES = {"/Applications/Exemple.app", "/Applications/Copie.app",
                                          "/Applications/Autre.app"};
// With just four, random picks soon land on a pid that has served before, and the start has to
// reuse it.
const std::vector<int32_t> PIDS = {100, 101, 102, 103};
// Also the smallest size demarrer() draws, because remettrePanneau() reads indexes 0 to 6 without
// a check.
constexpr size_t ELEMENTS_PANNEAU = 7;  // the application and its panel
constexpr size_t ELEMENTS_MAX = 40;     // per application
// Counted in bytes, not in characters.
constexpr size_t LONGUEUR_ENORME = 100'000;
// Memory in use may grow this much from one episode's start to a later one's (allocator slack).
constexpr size_t CROISSANCE_MEMOIRE_MAX = 8u << 20;

const std::vector<std::string> ROLES = {"AXWindow", "AXGroup",      "AXWebArea",   "AXTextField",
                                        "AXButton", "AXMenuBar",    "AXMenu",      "AXScrollArea",
                                        "",         "AXLayoutArea", "AXStaticText"};
// Beside the panel's own titles: line breaks, bytes that are not valid UTF-8, and an "e" followed
// by a combining accent, which is two code points for one visible letter.
const std::vector<std::string> TEXTES = {
    "",          "Capturer",     "≡ État",       "≡",         "Page",           "Accueil",
    "a\nb\r\nc", "\xff\xfe\xc3", "\xc3\xff\xfe", "e\xcc\x81", "TopLevelWindow", "https://exemple.fr/a"};
// kAXErrorCannotComplete stands twice and so comes up in two draws out of eight. The final 0 means
// no failure, as in decrire(), so one draw in eight clears a failure instead of setting one.
const std::vector<AXError> CODES = {
    kAXErrorCannotComplete, kAXErrorCannotComplete,       kAXErrorInvalidUIElement, kAXErrorAPIDisabled,
    kAXErrorNoValue,        kAXErrorAttributeUnsupported, kAXErrorFailure,          0};
// Shared by changer(), which makes one of these fail, and decrire(), which clears them: an
// attribute added here is handled on both sides.
const std::vector<std::string> ATTRIBUTS = {"AXRole", "AXTitle",    "AXDescription", "AXChildren",         "AXParent",
                                            "AXURL",  "AXPosition", "AXSize",        "AXFocusedUIElement", "AXWindows"};

// Each draw moves the same engine on, so adding, removing or reordering a draw anywhere changes
// the rest of the run for a given seed. The standard fixes the output of mt19937_64 but not the
// algorithms of the distributions, so a seed may give another run with another standard library.
class Hasard {
public:
    explicit Hasard(uint64_t graine) : moteur_(graine) {}
    // Both ends are included, and a must not exceed b.
    size_t entre(size_t a, size_t b) { return std::uniform_int_distribution<size_t>(a, b)(moteur_); }
    double reel(double a, double b) { return std::uniform_real_distribution<double>(a, b)(moteur_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(moteur_); }
    // Returns a reference into v, not a copy. v must not be empty: size() - 1 would wrap round to
    // the largest size_t.
    template <typename T>
    const T& parmi(const std::vector<T>& v) {
        return v[entre(0, v.size() - 1)];
    }

private:
    std::mt19937_64 moteur_;
};

// --- The desktop and what upsets it ---

struct Processus {
    // While this is false, elements is empty; auHasard() filters on it so that its callers can
    // pick an element without checking.
    bool vivant = false;
    bool deja = false;              // the pid has served before: a new start reuses it
    std::vector<Element> elements;  // the application first
};

// Keeps its own list of the elements made for each pid, so that upsets have something to aim at. A
// destroyed element stays in that list and may be drawn again, as a target or as another element's
// child or parent. The desktop and the generator are held by reference and must outlive this
// object.
class Monde {
public:
    Monde(BureauSimule& bureau, Hasard& h) : b_(bureau), h_(h) {
        for (size_t i = 0; i < BUNDLES.size(); ++i)
            b_.ajouterBundle(BUNDLES[i], i < 2 ? BUNDLE : "org.autre.app", BUNDLES[i] + "/Contents/MacOS/exe");
        for (int32_t pid : PIDS) processus_[pid];
        // The pid is fixed but its bundle is drawn, so one time in three the first process is not
        // the watched application.
        demarrer(PIDS[0]);
    }

    // Zero or more upsets before a tick.
    void secouer() {
        const size_t n = h_.entre(0, 3);
        for (size_t k = 0; k < n; ++k) evenement();
    }

    // An upset in the middle of a tick, before one request out of about two hundred: the wall
    // clock is set, the request stalls, an element vanishes or starts failing.
    void pendantLaRequete() {
        if (!h_.chance(0.005)) return;
        const size_t quoi = h_.entre(0, 3);
        if (quoi == 0) return b_.fixerHeure(b_.maintenant() + h_.reel(-5, 5));
        if (quoi == 3) return b_.avancer(h_.reel(0, 5));
        // The pid drawn may be one that is not running; the upset is then dropped.
        Processus* p = auHasard();
        if (!p) return;
        if (quoi == 1)
            b_.detruire(h_.parmi(p->elements));
        else
            b_.echecRequete(h_.parmi(p->elements), h_.parmi(CODES));
    }

    size_t bundles() const { return BUNDLES.size(); }

private:
    // The thresholds are cumulative, out of 100: start 2, end 2, trust 2, access 1, freeze 2,
    // focused application 2, panel put back 5 (11 to 15), and a change to one element for the
    // remaining 84. The last two kinds do nothing when the drawn pid is not running.
    void evenement() {
        const size_t quoi = h_.entre(0, 99);
        // Starting a live process or ending a dead one has no effect, so real starts and ends are
        // rarer than the figures suggest.
        if (quoi < 2) return demarrer(h_.parmi(PIDS));
        if (quoi < 4) return terminer(h_.parmi(PIDS));
        // The value drawn may be the current one; SuiviConfiance restarts its delay on a real
        // change, not on this call.
        if (quoi < 6) return b_.fixerConfiance(h_.chance(0.7));
        if (quoi < 7) return b_.retirerAcces(h_.chance(0.3));
        if (quoi < 9) return b_.figer(h_.parmi(PIDS), h_.chance(0.4));
        if (quoi < 11) return b_.fixer(b_.systeme(), "AXFocusedApplication", applicationAuHasard());
        Processus* p = auHasard();
        if (p && quoi < 16)
            remettrePanneau(*p);
        else if (p)
            changer(*p);
    }

    // Null when the drawn pid is not running. The pointer stays usable after other calls, because
    // std::map does not move its entries.
    Processus* auHasard() {
        Processus& p = processus_[h_.parmi(PIDS)];
        return p.vivant ? &p : nullptr;
    }

    // Gives a number in place of an element when the drawn pid is not running, so the focused
    // application is sometimes a value of the wrong kind.
    Valeur applicationAuHasard() {
        Processus* p = auHasard();
        return p ? Valeur(p->elements[0]) : Valeur(Nombre{1});
    }

    // Builds a process in steps: a random bundle, the application as first element, new elements
    // up to the drawn size, the healthy panel, then some random changes. An application may
    // therefore be damaged before its first tick.
    void demarrer(int32_t pid) {
        Processus& p = processus_[pid];
        if (p.vivant) return;
        // Has to read deja before the next line overwrites the entry, and comes before the process
        // is added again under the same pid.
        if (p.deja) b_.reutiliserPid(pid);
        p = Processus{.vivant = true, .deja = true, .elements = {}};
        const std::string& bundle = BUNDLES[h_.entre(0, BUNDLES.size() - 1)];
        // The same executable path as the constructor registered for this bundle.
        b_.ajouterProcessus(pid, bundle + "/Contents/MacOS/exe");
        p.elements.push_back(b_.application(pid));
        const size_t taille = h_.entre(ELEMENTS_PANNEAU, ELEMENTS_MAX);
        while (p.elements.size() < taille) p.elements.push_back(b_.nouvelElement(pid));
        remettrePanneau(p);
        // Up to a quarter of the size: 40 elements allow 0 to 10 changes, 7 elements allow 0 or 1.
        for (size_t k = h_.entre(0, taille / 4); k > 0; --k) changer(p);
    }

    // deja stays true, so the next start on this pid goes through reutiliserPid(). Clearing
    // elements keeps later upsets away from the old process.
    void terminer(int32_t pid) {
        Processus& p = processus_[pid];
        if (!p.vivant) return;
        p.vivant = false;
        p.elements.clear();
        b_.terminer(pid);
    }

    // The application's first elements as a window holding a panel (its bar, the "Capturer"
    // and "≡" buttons) and a web area, with frames and screen places as a real panel has them,
    // and none of their failures: what a freshly started application, or one that settled,
    // shows. An element destroyed stays so.
    void remettrePanneau(const Processus& p) {
        // std::tie makes a tuple of references, so these names refer to the entries of p.elements
        // and copy nothing. Their number must match the seven arguments.
        const auto& [app, fenetre, groupe, barre, capturer, statut, web] = std::tie(
            p.elements[0], p.elements[1], p.elements[2], p.elements[3], p.elements[4], p.elements[5], p.elements[6]);
        // The application is the root: without a parent, decrire() removes an AXParent that a
        // random change may have left.
        decrire(app, "AXApplication", "", std::nullopt, Tableau{fenetre});
        decrire(fenetre, "AXWindow", "Principale", app, Tableau{groupe});
        decrire(groupe, "AXGroup", "", fenetre, Tableau{barre, capturer, statut, web});
        decrire(barre, "AXTextField", "", groupe, Tableau{});
        decrire(capturer, "AXButton", "Capturer", groupe, Tableau{});
        decrire(statut, "AXButton", "≡ État", groupe, Tableau{});
        decrire(web, "AXWebArea", "Page", groupe, Tableau{});
        b_.fixer(web, "AXURL", Url{"https://exemple.fr/"});
        b_.fixer(app, "AXFocusedUIElement", barre);
        b_.fixer(app, "AXWindows", Tableau{fenetre});
        // cadrer() writes AXPosition and AXSize, placer() the place on screen. Here they agree for
        // the window and the bar; cases 9 and 10 of changer() vary them separately.
        cadrer(fenetre, Rect{0, 0, 1000, 800});
        cadrer(barre, Rect{100, 80, 700, 28});
        cadrer(statut, Rect{100, 700, 30, 20});
        b_.placer(fenetre, Rect{0, 0, 1000, 800});
        b_.placer(web, Rect{0, 120, 1000, 560});
        b_.placer(barre, Rect{100, 80, 700, 28});
    }

    // Rewrites role, title, children and parent and drops the description. Other attributes, such
    // as an AXURL from changer(), keep their value unless remettrePanneau() sets them.
    void decrire(const Element& e, const char* role, const char* titre, const std::optional<Element>& parent,
                 Tableau enfants) {
        b_.fixer(e, "AXRole", role);
        b_.fixer(e, "AXTitle", titre);
        b_.fixer(e, "AXChildren", std::move(enfants));
        if (parent)
            b_.fixer(e, "AXParent", *parent);
        else
            b_.retirer(e, "AXParent");
        b_.retirer(e, "AXDescription");
        // From here on, undoes cases 13 to 16 of changer(). Case 17, a destroyed element, has no
        // counterpart.
        b_.echecRequete(e, 0);
        b_.echecNoms(e, 0);
        b_.retablirLot(e);
        for (const std::string& nom : ATTRIBUTS) b_.echecAttribut(e, nom, 0);
    }

    void cadrer(const Element& e, Rect r) {
        b_.fixer(e, "AXPosition", Point{r.x, r.y});
        b_.fixer(e, "AXSize", Taille{r.largeur, r.hauteur});
    }

    // One text in a hundred is a huge plain one, one a huge one with broken UTF-8, eight are
    // short, and ninety come from TEXTES.
    std::string texte() {
        const size_t sorte = h_.entre(0, 99);
        if (sorte == 0) return std::string(LONGUEUR_ENORME, 'x');
        if (sorte == 1) {
            // Each turn adds eight bytes (2 + 1 + 3 + 2), so 12,500 turns give exactly 100,000.
            // Characters of several bytes mean that a cut at a byte count can fall inside one.
            std::string s;
            while (s.size() < LONGUEUR_ENORME) s += "é\xff›\xcc\x81";
            return s;
        }
        // Six possible results, so equal texts turn up on different elements.
        if (sorte < 10) return "t" + std::to_string(h_.entre(0, 5));
        return h_.parmi(TEXTES);
    }

    // A value of random kind, whatever the attribute expects. The default covers 6 and 7, which
    // makes text twice as likely as each other kind.
    Valeur valeur(const Processus& p) {
        switch (h_.entre(0, 7)) {
            case 0: return Nombre{h_.reel(-1e6, 1e6)};
            case 1: return h_.chance(0.5);
            case 2: return Url{texte()};
            case 3: return Tableau{Valeur(Nombre{1}), h_.parmi(p.elements)};
            case 4: return ValeurAutre{"AXTextMarker"};
            case 5: return Point{h_.reel(-100, 1200), h_.reel(-100, 1200)};
            default: return texte();
        }
    }

    // Children anywhere in the tree: cycles and children shared by several parents.
    Tableau enfants(const Processus& p) {
        // Draws with replacement: a child may appear twice in one list, and an element may become
        // its own child.
        Tableau t;
        for (size_t k = h_.entre(0, 6); k > 0; --k) t.push_back(h_.parmi(p.elements));
        return t;
    }

    // One change to one element of `p`: what it says, its place in the tree, or how it fails.
    void changer(Processus& p) {
        // Stays valid to the end, since nothing below alters p.elements.
        const Element& e = h_.parmi(p.elements);
        // Each number has a chance of one in twenty, so paired cases weigh double. The 10 to 30
        // percent branches through valeur() give the attribute a value of random kind.
        switch (h_.entre(0, 19)) {
            case 0:
            case 1: return b_.fixer(e, "AXRole", h_.chance(0.9) ? Valeur(h_.parmi(ROLES)) : valeur(p));
            case 2:
            case 3: return b_.fixer(e, "AXTitle", h_.chance(0.9) ? Valeur(texte()) : valeur(p));
            case 4: return b_.fixer(e, "AXDescription", texte());
            case 5: return b_.fixer(e, "AXURL", h_.chance(0.7) ? Valeur(Url{texte()}) : valeur(p));
            case 6:
            case 7: return b_.fixer(e, "AXChildren", h_.chance(0.9) ? Valeur(enfants(p)) : valeur(p));
            case 8: return b_.fixer(e, "AXParent", h_.chance(0.8) ? Valeur(h_.parmi(p.elements)) : valeur(p));
            case 9: return cadrer(e, Rect{h_.reel(-50, 1100), h_.reel(-50, 900), h_.reel(0, 900), h_.reel(0, 700)});
            case 10: return b_.placer(e, Rect{h_.reel(0, 900), h_.reel(0, 700), h_.reel(0, 400), h_.reel(0, 400)});
            // This case and the next write to the application, whichever element was drawn; the
            // next one uses that element as the focus.
            case 11: return b_.fixer(p.elements[0], "AXWindows", h_.chance(0.9) ? Valeur(enfants(p)) : valeur(p));
            case 12: return b_.fixer(p.elements[0], "AXFocusedUIElement", h_.chance(0.8) ? Valeur(e) : valeur(p));
            case 13: return b_.echecRequete(e, h_.parmi(CODES));
            case 14: return b_.echecAttribut(e, h_.parmi(ATTRIBUTS), h_.parmi(CODES));
            case 15: return b_.echecNoms(e, h_.parmi(CODES));
            case 16:
                // Half the time an earlier replacement is undone; otherwise the new one is either
                // a value of random kind or a list holding a single text.
                if (h_.chance(0.5)) return b_.retablirLot(e);
                return b_.remplacerLot(e, h_.chance(0.5) ? ValeurOpt{valeur(p)} : ValeurOpt{Tableau{texte()}});
            case 17: return b_.detruire(e);
            default: b_.fixer(e, "AXDescription", texte());
        }
    }

    BureauSimule& b_;
    Hasard& h_;
    std::map<int32_t, Processus> processus_;
};

// --- The lines ---

// What a line written on change says, for its comparison with the last one of its family;
// the family is empty for a line written whatever it says.
struct Contenu {
    std::string famille;
    json dit;
};

// Reduces a line to what counts as a change. Zones keep address and title, so another path, pid or
// pass figure makes no difference; the diagnostic keeps role, label and child count of its entries
// plus the node total. Lists compare in order, so the same zones in another order count as new.
// Expects a line that has passed the schema, because it reads fields without testing for them.
Contenu contenu(const json& l) {
    const std::string type = l.value("type", "");
    if (type == "zones") {
        json dit = json::array();
        for (const json& z : l["zones"]) dit.push_back({z["url"], z["titre"]});
        return {type, dit};
    }
    if (type == "diagnostic") {
        json dit = json::array();
        for (const json& e : l["arbre"]) dit.push_back({e["role"], e["libelle"], e["enfants"]});
        return {type, {dit, l["noeuds"]}};
    }
    if (type == "info") {
        const std::string message = l["message"];
        // The prefix is the family, so each of the three has a memory of its own. Other messages
        // get an empty family and may repeat.
        for (const char* famille : {"test de focus", "test de position", "panneau : "})
            if (message.starts_with(famille)) return {famille, l};
        return {};
    }
    // The whole line is compared: one differing field is enough to make it new.
    if (type == "etat" || type == "panneau" || type == "absent") return {type, l};
    return {};
}

// --- The run ---

// When the desktop's trust changed, and whether the clock has since reached the slow checks'
// period past that moment: from then on the last "etat" line must say it.
class SuiviConfiance {
public:
    // Called after the desktop was shaken and before the tick. The first call, or a change of
    // trust, restarts the delay; a change seen at 10 s falls due at the first call from 10 s +
    // PERIODE_LENTE on.
    void avantTick(bool confiance, Date maintenant) {
        if (!depuis_ || confiance != confiance_) {
            confiance_ = confiance;
            depuis_ = maintenant;
            echu_ = false;
        } else if (maintenant >= *depuis_ + PERIODE_LENTE) {
            // Stays set until trust changes again, so later ticks have to agree as well, not just
            // the first one after the delay.
            echu_ = true;
        }
    }
    // An empty dite differs from both true and false, so trust that was not reported at all is a
    // fault too once the delay is over.
    std::optional<std::string> apresTick(std::optional<bool> dite) const {
        if (!echu_ || dite == confiance_) return std::nullopt;
        return std::string("confiance devenue ") + (confiance_ ? "vraie" : "fausse") + " à " +
               std::to_string(*depuis_) + " s et toujours pas dite";
    }

private:
    bool confiance_ = false;
    // Monotonic time, so setting the wall clock neither shortens nor lengthens the delay.
    std::optional<Date> depuis_;
    bool echu_ = false;
};

// The bytes glibc counts as in use, rather than the size of the heap.
size_t memoireUtilisee() { return mallinfo2().uordblks; }

// One generator runs through all episodes, so reaching a late episode again means replaying the
// earlier ones.
class Course {
public:
    Course(uint64_t graine, uint64_t ticks) : h_(graine), ticksVoulus_(ticks) { bilan_.graine = graine; }

    Bilan executer() {
        // Measured after the first episode has been torn down, so what a first use allocates for
        // good is not taken for growth. Later episodes are compared with this same figure, not
        // with the one before, so a small leak in each adds up until it shows.
        std::optional<size_t> memoireInitiale;
        while (bilan_.ticks < ticksVoulus_ && !bilan_.faute) {
            episode(h_.entre(200, 2000));
            const size_t memoire = memoireUtilisee();
            if (!memoireInitiale)
                memoireInitiale = memoire;
            else if (memoire > *memoireInitiale + CROISSANCE_MEMOIRE_MAX)
                fauter("mémoire en usage passée de " + std::to_string(*memoireInitiale) + " à " +
                       std::to_string(memoire) + " octets");
        }
        return bilan_;
    }

private:
    // Keeps the first fault, since further checks still run in the same tick. The number is that
    // of finished ticks: during the first tick() a bad line says "tick 0", while a check made
    // after it says "tick 1".
    void fauter(const std::string& quoi) {
        if (!bilan_.faute) bilan_.faute = "tick " + std::to_string(bilan_.ticks) + " : " + quoi;
    }

    // One run of tarmilo over a desktop of its own, as the binary starts it.
    void episode(uint64_t ticks) {
        ++bilan_.episodes;
        // Declared first and so destroyed last, after monde, which refers to it.
        BureauSimule bureau;
        Monde monde(bureau, h_);
        installerPlateforme(&bureau);
        // The settings are global; without this reset a pidApp drawn in one episode would carry
        // over into the next.
        reglages = Reglages{};
        reglages.bundles = {BUNDLE};
        reglages.suivrePanneau = h_.chance(0.5);
        reglages.inspecter = h_.chance(0.3);
        // The pid may belong to no running process, or to an application other than the watched
        // one.
        if (h_.chance(0.3)) reglages.pidApp = h_.parmi(PIDS);
        reinitialiserEtat();
        ControleLignes lignes;
        // Captures lignes by reference, so it has to be removed before this method returns.
        installerDestinationLignes([this, &lignes](std::string_view octets) {
            if (auto faute = lignes.lire(octets)) fauter(*faute);
        });
        // Set after monde is built, so its construction runs undisturbed.
        bureau.avantRequete = [&monde](const Element&) { monde.pendantLaRequete(); };
        // Runs once the line destination is in place and before the first tick, as ControleLignes
        // accepts no other first line than "etat".
        verifierConfiance();
        const double periode = reglages.suivrePanneau ? 0.1 : 0.5;
        SuiviConfiance confiance;
        for (uint64_t t = 0; t < ticks && bilan_.ticks < ticksVoulus_ && !bilan_.faute; ++t) {
            monde.secouer();
            avancerHorloge(bureau, periode);
            // Trust is read after the upsets, so the tick that follows sees the same value: upsets
            // made during requests do not touch it.
            confiance.avantTick(bureau.processusDeConfiance(), bureau.monotone());
            unTick(bureau, monde);
            if (auto faute = confiance.apresTick(lignes.confiance())) fauter(*faute);
        }
        // The teardown cuts the hook and the callback, which refer to locals of this method, and
        // clears the state while its desktop still exists.
        bureau.avantRequete = nullptr;
        for (const auto& [type, n] : lignes.parType()) bilan_.lignes[type] += n;
        installerDestinationLignes({});
        reinitialiserEtat();
        installerPlateforme(nullptr);
    }

    // Time passes between two ticks: about a period, sometimes a long stall; now and then the
    // wall clock is set back (the monotonic clock never goes back).
    void avancerHorloge(BureauSimule& bureau, double periode) {
        // A draw of 2 moves no clock, so two ticks may see the same instant, and 0 moves the wall
        // clock alone. From 3 on, a period of 0.5 s gives a step of 0.45 to 0.75 s.
        const size_t sorte = h_.entre(0, 99);
        if (sorte == 0)
            bureau.fixerHeure(bureau.maintenant() - h_.reel(0, 30));
        else if (sorte == 1)
            bureau.avancer(h_.reel(2, 30));
        else if (sorte > 2)
            bureau.avancer(periode * h_.reel(0.9, 1.5));
    }

    void unTick(BureauSimule& bureau, const Monde& monde) {
        // The counters start from zero here, so the figures read after tick() belong to this tick
        // alone.
        bureau.remettreCompteurs();
        try {
            tick();
        } catch (const std::exception& e) {
            fauter(std::string("exception sortie d'un tick : ") + e.what());
        } catch (...) {
            fauter("exception sortie d'un tick");
        }
        // Counted even when tick() threw, so the total includes the faulty tick.
        ++bilan_.ticks;
        const bornes::Requetes r = bornes::comptees(bureau);
        bilan_.requetesMax = std::max(bilan_.requetesMax, bureau.requetes());
        // The bounds depend on the settings of the episode, as panel following and inspection
        // change what a tick may ask for.
        if (!r.dans(bornes::tick(reglages.suivrePanneau, reglages.inspecter)))
            fauter("requêtes d'un tick au-delà de leurs bornes (" + std::to_string(bureau.requetes()) + ")");
        verifierEtat(monde);
    }

    // tarmilo's state stays within the sizes its limits give it.
    void verifierEtat(const Monde& monde) {
        const size_t zonesMax = static_cast<size_t>(NOEUDS_MAX);
        if (etat.zones.size() > zonesMax || etat.dernierePasse.zones.size() > zonesMax)
            fauter("plus de zones connues qu'une passe ne lit d'éléments");
        if (etat.signature && etat.signature->size() > zonesMax) fauter("signature des zones démesurée");
        if (etat.dernierePasse.arbre.size() > 80) fauter("plus de 80 entrées d'inspection");
        // Three at most, however many processes have started since the episode began.
        if (etat.cacheBundles.size() > monde.bundles()) fauter("cache des bundles plus grand que les bundles");
    }

    Hasard h_;
    uint64_t ticksVoulus_;
    Bilan bilan_;
};

}  // namespace

// Checks the line before remembering it, so a fault quotes up to six earlier lines and not the
// faulty one twice.
std::optional<std::string> ControleLignes::lire(std::string_view octets) {
    std::optional<std::string> faute = verifier(octets);
    if (faute) {
        *faute += "\n  après :";
        for (const std::string& r : recentes_) *faute += "\n    " + r;
    }
    // Keeps 200 bytes at most; the cut may fall inside a UTF-8 character.
    std::string_view debut = octets.substr(0, 200);
    if (debut.ends_with('\n')) debut.remove_suffix(1);
    recentes_.emplace_back(debut);
    if (recentes_.size() > LIGNES_RAPPELEES) recentes_.pop_front();
    return faute;
}

std::optional<std::string> ControleLignes::verifier(std::string_view octets) {
    std::string ligne(octets);
    if (ligne.empty() || ligne.back() != '\n') return "ligne sans saut de ligne final";
    ligne.pop_back();
    // Has to come before the parse: text that is not JSON would make json::parse throw, and the
    // lookups below need their fields to be there.
    if (const auto fautes = essai::fautesDeLigne(ligne); !fautes.empty())
        return "ligne refusée par le schéma (" + fautes.front() + ") : " + ligne.substr(0, 300);
    const json l = json::parse(ligne);
    ++parType_[l["type"]];
    if (l["type"] == "etat") confiance_ = l["confiance"].get<bool>();
    // nombre_ counts lines that passed the schema, so a refused line does not use up the first
    // place.
    if (nombre_++ == 0 && l["type"] != "etat") return "première ligne autre que « etat » : " + ligne.substr(0, 300);
    if (Contenu c = contenu(l); !c.famille.empty()) {
        auto derniere = dernieres_.find(c.famille);
        // Compared with the last line of its own family, even when lines of other families came in
        // between.
        if (derniere != dernieres_.end() && derniere->second == c.dit)
            return "ligne « " + c.famille + " » qui répète la précédente : " + ligne.substr(0, 300);
        dernieres_[c.famille] = std::move(c.dit);
    }
    oublierSelon(l);
    return std::nullopt;
}

// What tarmilo forgets with this line: the zones it reported when trust comes back; the zones,
// the diagnostic picture and the absence when it adopts or drops its target.
void ControleLignes::oublierSelon(const json& l) {
    const bool adoption = l["type"] == "info" && l["message"].get<std::string>().starts_with("interface enrichie");
    // An "absent" line clears the zones alone; the picture and the absence wait for an adoption,
    // so two "absent" lines in a row remain a repeat. An "etat" line with trust false clears
    // nothing.
    if (adoption || l["type"] == "absent" || (l["type"] == "etat" && l["confiance"] == true)) dernieres_.erase("zones");
    if (adoption) {
        dernieres_.erase("diagnostic");
        dernieres_.erase("absent");
    }
}

Bilan courir(uint64_t graine, uint64_t ticks) { return Course(graine, ticks).executer(); }

std::string resume(const Bilan& bilan) {
    std::ostringstream s;
    s << "graine " << bilan.graine << " : " << bilan.ticks << " ticks en " << bilan.episodes << " épisodes, au plus "
      << bilan.requetesMax << " requêtes en un tick\nlignes :";
    for (const auto& [type, n] : bilan.lignes) s << ' ' << type << '=' << n;
    s << '\n' << (bilan.faute ? "FAUTE — " + *bilan.faute : std::string("aucune faute")) << '\n';
    return s.str();
}

}  // namespace tarmilo::chaos
