#include "frame/boucle.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace tarmilo {

namespace {
void terminer(int) { _exit(0); }
}  // namespace

void installerSignaux() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = terminer;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

void surveillerStdin() {
    std::thread([] {
        char tampon[256] = {};
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, tampon, sizeof tampon);
            if (n == 0 || (n < 0 && errno != EINTR)) _exit(0);
        }
    }).detach();
}

std::chrono::steady_clock::time_point echeanceSuivante(std::chrono::steady_clock::time_point echeance,
                                                       std::chrono::steady_clock::time_point debut,
                                                       std::chrono::milliseconds periode) {
    echeance += periode;
    if (echeance <= debut) echeance += periode * ((debut - echeance) / periode + 1);
    return echeance;
}

void executerMinuterie(int64_t periodeMs, void (*tick)()) {
    using horloge = std::chrono::steady_clock;
    const auto periode = std::chrono::milliseconds(periodeMs);
    auto echeance = horloge::now();
    for (;;) {
        std::this_thread::sleep_until(echeance);
        auto debut = horloge::now();
        tick();
        echeance = echeanceSuivante(echeance, debut, periode);
    }
}

}  // namespace tarmilo
