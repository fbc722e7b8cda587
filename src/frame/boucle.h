// The process frame around `tick`: termination signals, the standard-input watch, the timer.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarmilo {

// SIGPIPE ignored (a closed standard output shows as a write error); SIGTERM, SIGINT and
// SIGHUP end the process with status 0.
void installerSignaux();

// Starts a detached thread that discards standard input and ends the process with status 0
// at its end or on a read error.
void surveillerStdin();

// The deadline after the one just served (`echeance`) by a tick that started at `debut`:
// deadlines that had already passed when the tick started merged into it and are skipped; a
// deadline that passed while it ran is returned as it is, so the next tick runs at once.
std::chrono::steady_clock::time_point echeanceSuivante(std::chrono::steady_clock::time_point echeance,
                                                       std::chrono::steady_clock::time_point debut,
                                                       std::chrono::milliseconds periode);

// Runs `tick` at once and then every `periodeMs`; ticks never overlap, and deadlines missed
// during a long tick merge into one tick that runs as soon as it ends. Never returns.
[[noreturn]] void executerMinuterie(int64_t periodeMs, void (*tick)());

}  // namespace tarmilo
