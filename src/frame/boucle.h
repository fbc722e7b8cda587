// The process frame around `tick`: termination signals, the standard-input watch, the timer.
#pragma once

#include <functional>
#include <optional>

#include "access/plateforme.h"

namespace tarmilo {

// SIGPIPE ignored (a closed standard output shows as a write error); SIGTERM, SIGINT and
// SIGHUP ask for the end (`demanderFin`), a second one while it is served ends the process at
// once with status 0.
void installerSignaux();

// Starts a detached thread that discards standard input and asks for the end at its end or on a
// read error; the process ends by itself with status 0 if it has not within a few seconds.
void surveillerStdin();

// The end of the process, asked for by a signal, the end of standard input, or a failed write
// to standard output: the timer returns between two ticks, for what follows it (switching back
// what was switched on) to run. A wait under way ends at once where the platform watches the
// request (`Plateforme::surveillerFin`), within a tenth of a second elsewhere. Safe in a signal
// handler.
void demanderFin();
bool finDemandee();

// The deadline after the one just served (`echeance`) by a tick that started at `debut` (seconds
// on the platform's monotonic clock): deadlines that had already passed when the tick started
// merged into it and are skipped; a deadline that passed while it ran is returned as it is, so
// the next tick runs at once.
double echeanceSuivante(double echeance, double debut, double periode);

// How the timer paces the ticks, in seconds.
struct Cadence {
    double periode = 0.5;  // between two deadlines of the timer
    bool annonces = true;  // the application's announcements bring the next tick forward
    // An announcement is served once the application has been quiet for `silence`, and at the
    // latest `rassemblement` after it came: a page load sends hundreds in a burst, which give
    // one tick. Ticks brought forward draw on a reserve of `rafale` ticks that regains one
    // every `recharge`: changes apart are each served at once, while a storm of announcements
    // brings at most one tick forward per `recharge`, so that the application is not asked
    // more for being talkative.
    // An announcement that the tree changed asks for a pass likewise from a reserve of its own,
    // `rafalePasses` regaining one every `rechargePasses`; one that finds it empty gives a tick
    // without a pass at once, and the pass when the reserve allows it, or sooner once no tree
    // change has been announced for `finRafale`: the last announcement of a burst (a browser
    // says the new page is loaded after it said the old one went) gets its pass, the reserve
    // owing it. A reserve owes one pass at most, so a storm still gets one per recharge.
    double silence = 0.008;
    double rassemblement = 0.025;
    double rafale = 4;
    double recharge = 0.5;
    double rafalePasses = 3;
    double rechargePasses = 1.5;
    double finRafale = 0.05;
};

// Runs `tick` at once and then at every deadline of the timer; ticks never overlap, and
// deadlines missed during a long tick merge into one tick that runs as soon as it ends. With
// announcements, a tick also runs as soon as the application announced something (after the
// quiet time above), and `tick` is told what was announced; the timer keeps its deadlines.
// Returns when the clock reaches `fin` (monotonic seconds) between two ticks, or once the end is
// asked for (`demanderFin`).
void executerMinuterie(const Cadence& cadence, const std::function<void(Annonce)>& tick,
                       std::optional<double> fin = std::nullopt);

}  // namespace tarmilo
