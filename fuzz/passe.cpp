// Fuzz target of the full tree pass, the focus and point probes and the lineage. The input
// builds a simulated desktop: one application with up to 48 elements, each with a role, a
// title and a description (chosen among the meaningful ones, or any bytes, or long),
// children taken anywhere among the elements (so cycles and children shared by several
// parents), a parent (possibly its own descendant, or a value of another kind), an address,
// a frame, and failures (of the whole request, of one attribute, of the attribute names, a
// batch answer of the wrong shape, an element destroyed, the application frozen); the
// application's windows and focused element; screen places for the hit tests; and one event
// in the middle of the walk (an element destroyed, a request failing, the application frozen,
// access withdrawn). Checked, with the desktop's request counters:
// - the pass reads one element per batch request, at most NOEUDS_MAX, plus the application's
//   windows; it reads only elements the tree leads to at a level of at most PROFONDEUR_MAX
//   without passing through a web area or a menu; it gives up after EXPIRATIONS_MAX time-outs;
//   its counts, error texts, inspection entries and zones are consistent;
// - the focus probe, the point probe and the lineage stay within the requests their own limits
//   allow (climb, points, levels) and hand back only zones of this desktop whose role reads
//   "AXWebArea";
// - every line written is valid against the protocol's schema, at most one per probe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "access/lecture.h"
#include "chaos/bornes_requetes.h"
#include "frame/etat.h"
#include "output/ligne.h"
#include "platform/simule/bureau_simule.h"
#include "probes/focus.h"
#include "probes/lignee.h"
#include "probes/point.h"
#include "process/schema_lignes.h"
#include "zones/passe_complete.h"

namespace {

using namespace tarmilo;

constexpr int32_t PID = 100;
constexpr size_t ELEMENTS_MAX = 48;
constexpr size_t ENFANTS_MAX = 8;
constexpr size_t LONGUEUR_ENORME = 4096;  // far beyond a label's length

[[noreturn]] void echec(const std::string& quoi) {
    std::fprintf(stderr, "propriété violée : %s\n", quoi.c_str());
    std::abort();
}

void verifier(bool condition, const std::string& quoi) {
    if (!condition) echec(quoi);
}

const std::vector<std::string> ROLES = {"AXWindow", "AXGroup",      "AXWebArea",     "AXTextField",
                                        "AXButton", "AXMenuBar",    "AXMenu",        "AXScrollArea",
                                        "",         "AXLayoutArea", "AXApplication", "AXStaticText"};
const std::vector<std::string> TEXTES = {
    "",    "Capturer", "≡ État", "≡", " Capturer ", "Page", "a\nb\r\nc", "\xff\xfe\xc3", "e\xcc\x81\xcc\x81",
    "\t ", "AXWebArea"};
const std::vector<AXError> CODES = {
    kAXErrorCannotComplete, kAXErrorInvalidUIElement, kAXErrorAPIDisabled,     kAXErrorAttributeUnsupported,
    kAXErrorNoValue,        kAXErrorFailure,          kAXErrorIllegalArgument, 12345};
const std::vector<std::string> ATTRIBUTS = {"AXRole", "AXTitle",    "AXDescription", "AXChildren",         "AXParent",
                                            "AXURL",  "AXPosition", "AXSize",        "AXFocusedUIElement", "AXWindows"};

template <typename T>
const T& choisir(FuzzedDataProvider& d, const std::vector<T>& parmi) {
    return parmi[d.ConsumeIntegralInRange<size_t>(0, parmi.size() - 1)];
}

// What the input made of each element, as far as the pass can rely on it.
struct Modele {
    std::vector<Element> elements;             // the application first
    std::vector<std::vector<size_t>> enfants;  // what "AXChildren" (and the windows) may give
    std::vector<bool> entrable;                // the pass may visit its children
    std::vector<bool> roleZone;                // its role may read "AXWebArea"
};

class Desktop {
public:
    explicit Desktop(FuzzedDataProvider& d) : d_(d) {
        const size_t n = d_.ConsumeIntegralInRange<size_t>(1, ELEMENTS_MAX);
        m_.elements.push_back(bureau.application(PID));
        for (size_t i = 0; i < n; ++i) m_.elements.push_back(bureau.nouvelElement(PID));
        m_.enfants.resize(n + 1);
        m_.entrable.assign(n + 1, true);
        m_.roleZone.assign(n + 1, false);
        for (size_t i = 0; i <= n; ++i) construire(i);
        for (int k = d_.ConsumeIntegralInRange(0, 6); k > 0; --k) placer();
        if (d_.ConsumeIntegralInRange(0, 15) == 0) bureau.figer(PID, true);
    }

    BureauSimule bureau;
    const Modele& modele() const { return m_; }
    Element application() const { return m_.elements[0]; }
    Element element(size_t i) const { return m_.elements[i % m_.elements.size()]; }

    // Index of a reference to one of the elements, if it is one.
    std::optional<size_t> indexDe(const Element& e) const {
        for (size_t i = 0; i < m_.elements.size(); ++i)
            if (memeElement(e, m_.elements[i])) return i;
        return std::nullopt;
    }

private:
    std::string texteQuelconque() {
        switch (d_.ConsumeIntegralInRange(0, 31)) {
            case 0:
            case 1:
            case 2:
            case 3: return d_.ConsumeRandomLengthString(64);
            case 4: return std::string(LONGUEUR_ENORME, 'x');
            case 5: {
                std::string s;
                while (s.size() < LONGUEUR_ENORME) s += "é\xff ›";
                return s;
            }
            default: return choisir(d_, TEXTES);
        }
    }

    Valeur valeurQuelconque() {
        switch (d_.ConsumeIntegralInRange(0, 5)) {
            case 0: return Nombre{d_.ConsumeFloatingPoint<double>()};
            case 1: return d_.ConsumeBool();
            case 2: return Url{texteQuelconque()};
            case 3: return Tableau{Valeur(Nombre{1}), element(d_.ConsumeIntegral<size_t>())};
            case 4: return ValeurAutre{"AXTextMarker"};
            default: return texteQuelconque();
        }
    }

    // A list of elements, or something else in its place (then it gives no element).
    std::optional<std::vector<size_t>> liste(const Element& e, const std::string& nom) {
        if (d_.ConsumeIntegralInRange(0, 7) == 0) {
            bureau.fixer(e, nom, valeurQuelconque());
            return std::nullopt;
        }
        std::vector<size_t> indices;
        Tableau t;
        // Mostly a few children, now and then many: a tree that fans out fast reaches the
        // pass's element limit.
        const auto nombre = d_.ConsumeIntegral<uint8_t>();
        for (size_t k = nombre < 224 ? nombre % 4 : nombre % (ENFANTS_MAX + 1); k > 0; --k) {
            indices.push_back(d_.ConsumeIntegralInRange<size_t>(0, m_.elements.size() - 1));
            t.push_back(m_.elements[indices.back()]);
        }
        bureau.fixer(e, nom, std::move(t));
        return indices;
    }

    void construire(size_t i) {
        const Element& e = m_.elements[i];
        const uint8_t role = d_.ConsumeIntegral<uint8_t>();
        if (role < ROLES.size() * 20)
            bureau.fixer(e, "AXRole", ROLES[role % ROLES.size()]);
        else if (role < 250)
            bureau.fixer(e, "AXRole", valeurQuelconque());
        if (d_.ConsumeBool()) bureau.fixer(e, "AXTitle", texteQuelconque());
        if (d_.ConsumeBool()) bureau.fixer(e, "AXDescription", texteQuelconque());
        const std::vector<size_t> enfants = liste(e, "AXChildren").value_or(std::vector<size_t>{});
        const std::vector<size_t> fenetres = i == 0 ? construireApplication() : std::vector<size_t>{};
        fixerParent(e);
        if (d_.ConsumeBool()) bureau.fixer(e, "AXURL", valeurQuelconque());
        if (d_.ConsumeBool()) {
            bureau.fixer(e, "AXPosition", Point{d_.ConsumeFloatingPoint<double>(), d_.ConsumeFloatingPoint<double>()});
            bureau.fixer(e, "AXSize", Taille{d_.ConsumeFloatingPoint<double>(), d_.ConsumeFloatingPoint<double>()});
        }
        m_.enfants[i] = fenetres;
        if (pannes(e)) {
            // A batch answer of another shape: any role, no children but the application's windows.
            m_.roleZone[i] = true;
            return;
        }
        m_.enfants[i].insert(m_.enfants[i].end(), enfants.begin(), enfants.end());
        ValeurOpt v;
        bureau.copierValeur(e, "AXRole", v);
        const std::string lu = texte(v);
        m_.roleZone[i] = lu == "AXWebArea";
        m_.entrable[i] = lu != "AXWebArea" && lu != "AXMenuBar" && lu != "AXMenu";
    }

    // The application's windows, focused element and frontmost flag; the windows it lists.
    std::vector<size_t> construireApplication() {
        const Element& app = m_.elements[0];
        std::vector<size_t> fenetres = liste(app, "AXWindows").value_or(std::vector<size_t>{});
        switch (d_.ConsumeIntegralInRange(0, 3)) {
            case 0: break;
            case 1: bureau.fixer(app, "AXFocusedUIElement", valeurQuelconque()); break;
            default: bureau.fixer(app, "AXFocusedUIElement", element(d_.ConsumeIntegral<size_t>()));
        }
        if (d_.ConsumeBool()) bureau.fixer(app, "AXFrontmost", valeurQuelconque());
        return fenetres;
    }

    void fixerParent(const Element& e) {
        switch (d_.ConsumeIntegralInRange(0, 3)) {
            case 0: break;
            case 1: bureau.fixer(e, "AXParent", valeurQuelconque()); break;
            default: bureau.fixer(e, "AXParent", element(d_.ConsumeIntegral<size_t>()));
        }
    }

    // Failures that stay all along; true when the batch answer is replaced.
    bool pannes(const Element& e) {
        switch (d_.ConsumeIntegralInRange(0, 15)) {
            case 0: bureau.echecRequete(e, choisir(d_, CODES)); break;
            case 1: bureau.echecAttribut(e, choisir(d_, ATTRIBUTS), choisir(d_, CODES)); break;
            case 2: bureau.echecNoms(e, choisir(d_, CODES)); break;
            case 3: bureau.detruire(e); break;
            case 4: {
                // A batch answer of the wrong shape: nothing, no array, or a short array.
                const int forme = d_.ConsumeIntegralInRange(0, 2);
                bureau.remplacerLot(e, forme == 0   ? ValeurOpt{}
                                       : forme == 1 ? ValeurOpt{valeurQuelconque()}
                                                    : ValeurOpt{Tableau{Valeur(choisir(d_, ROLES))}});
                return true;
            }
            default: break;
        }
        return false;
    }

    void placer() {
        const Rect cadre{d_.ConsumeIntegralInRange(-50, 1200) * 1.0, d_.ConsumeIntegralInRange(-50, 1200) * 1.0,
                         d_.ConsumeIntegralInRange(0, 1500) * 1.0, d_.ConsumeIntegralInRange(0, 1500) * 1.0};
        if (d_.ConsumeIntegralInRange(0, 4) == 0)
            bureau.placerSansElement(cadre);
        else
            bureau.placer(element(d_.ConsumeIntegral<size_t>()), cadre);
    }

    FuzzedDataProvider& d_;
    Modele m_;
};

// The lowest level at which the pass can meet each element, from the application down through
// the elements it may enter; none for an element it can never meet.
std::vector<std::optional<int64_t>> niveaux(const Modele& m) {
    std::vector<std::optional<int64_t>> niveau(m.elements.size());
    std::deque<size_t> file{0};
    niveau[0] = 0;
    while (!file.empty()) {
        const size_t i = file.front();
        file.pop_front();
        if (!m.entrable[i] || *niveau[i] >= PROFONDEUR_MAX) continue;
        for (size_t j : m.enfants[i])
            if (!niveau[j]) {
                niveau[j] = *niveau[i] + 1;
                file.push_back(j);
            }
    }
    return niveau;
}

// A zone handed back: one of the desktop's elements, whose role may read "AXWebArea".
void verifierZone(const Desktop& bureau, const Element& zone, const char* qui) {
    const auto i = bureau.indexDe(zone);
    verifier(i.has_value(), std::string(qui) + " : zone étrangère au bureau");
    verifier(bureau.modele().roleZone[*i], std::string(qui) + " : zone dont le rôle n'est pas AXWebArea");
}

void verifierPasse(const Desktop& bureau, const Passe& passe, const std::vector<size_t>& lus) {
    const bornes::Requetes r = bornes::comptees(bureau.bureau);
    verifier(r.dans(bornes::PASSE), "passe : plus de requêtes que ses limites");
    verifier(static_cast<uint64_t>(passe.noeuds) == r.lots, "passe : noeuds ≠ éléments lus");
    verifier(passe.noeuds >= 1, "passe : l'application n'est pas lue");
    verifier(bureau.bureau.refusees(kAXErrorCannotComplete) <= static_cast<uint64_t>(EXPIRATIONS_MAX) + 1,
             "passe : plus d'expirations que EXPIRATIONS_MAX");
    verifier(passe.ms >= 0, "passe : durée négative");
    verifier(passe.arbre.size() <= 80, "passe : plus de 80 entrées d'inspection");
    for (const EntreeArbre& e : passe.arbre)
        verifier(e.niv == 1 || e.niv == 2, "passe : entrée hors des niveaux 1 et 2");
    const bool interrompue = passe.erreur && passe.erreur->starts_with("passe interrompue : ");
    verifier(!passe.tronque || passe.noeuds == NOEUDS_MAX || interrompue, "passe : tronquée sans raison");
    if (passe.erreur)
        verifier(interrompue || passe.erreur->starts_with("lecture de l'application : ") ||
                     passe.erreur->starts_with("AXChildren de l'application : "),
                 "passe : texte d'erreur inconnu");
    verifier(passe.zones.size() <= static_cast<size_t>(passe.noeuds), "passe : plus de zones que d'éléments");
    for (const Zone& z : passe.zones) verifierZone(bureau, z.element, "passe");

    const auto niveau = niveaux(bureau.modele());
    for (size_t i : lus) verifier(niveau[i].has_value(), "passe : élément lu que l'arbre n'y mène pas");
}

struct Lignes {
    size_t nombre = 0;
    void operator()(std::string_view octets) {
        ++nombre;
        std::string ligne(octets);
        if (!ligne.empty() && ligne.back() == '\n') ligne.pop_back();
        const auto fautes = essai::fautesDeLigne(ligne);
        if (!fautes.empty()) echec("ligne refusée par le schéma : " + ligne + " — " + fautes.front());
    }
};

// Runs `operation` from fresh counters and checks its requests against `borne`, and that it
// wrote at most one line.
template <typename Operation>
void mesurer(Desktop& bureau, Lignes& lignes, const bornes::Requetes& borne, const char* qui, Operation operation) {
    bureau.bureau.remettreCompteurs();
    const size_t avant = lignes.nombre;
    operation();
    verifier(bornes::comptees(bureau.bureau).dans(borne), std::string(qui) + " : plus de requêtes que ses limites");
    verifier(lignes.nombre - avant <= 1, std::string(qui) + " : plus d'une ligne");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    FuzzedDataProvider d(donnees, taille);
    Desktop bureau(d);
    installerPlateforme(&bureau.bureau);
    reglages = Reglages{};
    reglages.inspecter = d.ConsumeBool();
    reinitialiserEtat();
    if (d.ConsumeBool()) etat.appSuivie = bureau.application();
    Lignes lignes;
    installerDestinationLignes([&lignes](std::string_view s) { lignes(s); });

    // One event in the middle of the walk, at the request of the input's choosing.
    const uint64_t quand = d.ConsumeIntegralInRange<uint64_t>(0, 300);
    const int quoi = d.ConsumeIntegralInRange(0, 4);
    const Element cible = bureau.element(d.ConsumeIntegral<size_t>());
    const AXError code = choisir(d, CODES);
    std::vector<size_t> lus;
    uint64_t vues = 0;
    bureau.bureau.avantRequete = [&](const Element& e) {
        if (auto i = bureau.indexDe(e)) lus.push_back(*i);
        if (vues++ != quand) return;
        switch (quoi) {
            case 0: bureau.bureau.detruire(cible); break;
            case 1: bureau.bureau.echecRequete(cible, code); break;
            case 2: bureau.bureau.figer(PID, true); break;
            case 3: bureau.bureau.retirerAcces(true); break;
            default: break;
        }
    };
    bureau.bureau.remettreCompteurs();
    const Passe passe = passeComplete(bureau.application());
    verifierPasse(bureau, passe, lus);
    bureau.bureau.avantRequete = nullptr;

    const bool inspecter = reglages.inspecter;
    mesurer(bureau, lignes, bornes::FOCUS, "sonde de focus", [&] {
        if (auto zone = sonderParFocus(bureau.application())) verifierZone(bureau, zone->element, "sonde de focus");
    });
    mesurer(bureau, lignes, bornes::point(inspecter), "sonde par point", [&] {
        if (auto zone = sonderParPoint(passe.ancres)) verifierZone(bureau, zone->element, "sonde par point");
    });
    const Element depart = bureau.element(d.ConsumeIntegral<size_t>());
    mesurer(bureau, lignes, bornes::MONTEE, "montée", [&] {
        if (auto zone = zoneWebAuDessus(depart)) verifierZone(bureau, zone->first, "montée");
    });
    mesurer(bureau, lignes, bornes::LIGNEE, "lignée", [&] {
        const std::string lignee = decrireLignee(depart);
        verifier(lignee.empty() || lignee.starts_with("niveau 0 {"), "lignée : ne commence pas au niveau 0");
    });

    installerDestinationLignes({});
    reinitialiserEtat();
    installerPlateforme(nullptr);
    return 0;
}
