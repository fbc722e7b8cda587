// The most accessibility requests each operation of watching can make, worked out from the
// limits the code sets itself (elements per pass, elements per climb, points per probe, levels
// per lineage, ancestors climbed from the panel's bar). The fuzz target of the pass and the
// chaos run hold the simulated desktop's request counters against them.
#pragma once

#include <cstdint>

#include "frame/constantes.h"
#include "platform/simule/bureau_simule.h"
#include "probes/focus.h"
#include "probes/lignee.h"
#include "probes/point.h"

namespace tarmilo::bornes {

// Requests by kind, as the simulated desktop counts them.
struct Requetes {
    uint64_t lots = 0;       // batch reads
    uint64_t valeurs = 0;    // single reads
    uint64_t noms = 0;       // attribute names
    uint64_t positions = 0;  // hit tests
    uint64_t pids = 0;
    uint64_t ecritures = 0;
    uint64_t delais = 0;

    constexpr Requetes operator+(const Requetes& r) const {
        return {lots + r.lots, valeurs + r.valeurs,     noms + r.noms,    positions + r.positions,
                pids + r.pids, ecritures + r.ecritures, delais + r.delais};
    }
    constexpr Requetes operator*(uint64_t n) const {
        return {lots * n, valeurs * n, noms * n, positions * n, pids * n, ecritures * n, delais * n};
    }
    // Every kind at most the other's.
    constexpr bool dans(const Requetes& borne) const {
        return lots <= borne.lots && valeurs <= borne.valeurs && noms <= borne.noms && positions <= borne.positions &&
               pids <= borne.pids && ecritures <= borne.ecritures && delais <= borne.delais;
    }
};

// What the desktop counted since its counters were last reset.
inline Requetes comptees(const BureauSimule& bureau) {
    using R = BureauSimule::Requete;
    return {bureau.requetes(R::valeursMultiples),   bureau.requetes(R::valeur), bureau.requetes(R::nomsAttributs),
            bureau.requetes(R::elementALaPosition), bureau.requetes(R::pid),    bureau.requetes(R::ecriture),
            bureau.requetes(R::delaiMessages)};
}

constexpr uint64_t u(int64_t n) { return static_cast<uint64_t>(n); }

// One batch read per element, and the application's windows.
inline constexpr Requetes PASSE{.lots = u(NOEUDS_MAX), .valeurs = 1};
// A climb: role and parent of each element examined.
inline constexpr Requetes MONTEE{.lots = u(ELEMENTS_MONTEE_MAX)};
// The focus, the climb, and the focused element's role, title and description.
inline constexpr Requetes FOCUS{.lots = 1 + MONTEE.lots + 1};
// Per level: the names, the values, the parent.
inline constexpr Requetes LIGNEE{.lots = 2 * u(NIVEAUX_LIGNEE), .noms = u(NIVEAUX_LIGNEE)};

// The frames of the bar and the status button; per point a hit test, a climb, the role, title
// and description of the element hit and, under --inspecter, its lineage; the application's
// frontmost flag.
constexpr Requetes point(bool inspecter) {
    Requetes parPoint = Requetes{.lots = 1, .positions = 1} + MONTEE + (inspecter ? LIGNEE : Requetes{});
    return Requetes{.lots = 2 + 1} + parPoint * POINTS_MAX;
}

// The panel's window from the bar: the role and the parent of each ancestor.
inline constexpr Requetes FENETRE_PANNEAU{.lots = 2 * u(NIVEAUX_ANCETRES)};

// A pass with its driver: the walk, the focus probe, then the point probe without panel
// following or the panel's window with it.
constexpr Requetes lancerPasse(bool suivrePanneau, bool inspecter) {
    return PASSE + FOCUS + (suivrePanneau ? FENETRE_PANNEAU : point(inspecter));
}

// The panel tracking: the bar's frame read twice around a pass, the window's frame twice
// around its resolution, the frontmost application, and the occlusion test (a hit test, the
// owner of the element hit, its ancestors).
inline constexpr Requetes SUIVI_PANNEAU = Requetes{.lots = 2 + 2, .valeurs = 1, .positions = 1, .pids = 2} +
                                          FENETRE_PANNEAU + Requetes{.lots = u(NIVEAUX_ANCETRES)};

// The adoption of a target: the previous one let go while it runs, which switches off the two
// attributes of the enhanced interface; the new one's messaging timeout, the two attributes read
// in one batch then written, and the names of the application's attributes.
inline constexpr Requetes ADOPTION{.lots = 1, .noms = 1, .ecritures = 2 + 2, .delais = 1};

// One tick: the slow checks, at most two passes (the scheduled one or the one the panel
// tracking runs for a vanished bar, and the one after a vanished zone), the panel tracking,
// and two readings of at most as many zones as a pass has elements.
constexpr Requetes tick(bool suivrePanneau, bool inspecter) {
    return ADOPTION + lancerPasse(suivrePanneau, inspecter) * 2 + (suivrePanneau ? SUIVI_PANNEAU : Requetes{}) +
           Requetes{.lots = 2 * u(NOEUDS_MAX)};
}

}  // namespace tarmilo::bornes
