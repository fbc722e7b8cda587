#include "frame/boucle.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <thread>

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

double echeanceSuivante(double echeance, double debut, double periode) {
    echeance += periode;
    if (echeance <= debut) echeance += periode * (std::floor((debut - echeance) / periode) + 1);
    return echeance;
}

namespace {

// Waits for the next tick: the timer's deadline `echeance`, or an announcement and the quiet
// time that follows it, never sooner than `espacement` after `finTick`. Gives what was announced.
Annonce attendreLeTick(const Cadence& c, double echeance, double finTick) {
    Plateforme& p = plateforme();
    Annonce annonce = p.attendreAnnonce(echeance);
    if (annonce == Annonce::aucune) return annonce;
    const double premiere = p.monotone(), auPlusTot = std::max(premiere, finTick + c.espacement);
    for (double derniere = premiere;;) {
        const double quand = std::max(auPlusTot, std::min(derniere + c.silence, premiere + c.rassemblement));
        const Annonce suivante = p.attendreAnnonce(std::min(quand, echeance));
        if (suivante == Annonce::aucune) return annonce;
        annonce = std::max(annonce, suivante);
        derniere = p.monotone();
    }
}

}  // namespace

void executerMinuterie(const Cadence& cadence, const std::function<void(Annonce)>& tick, std::optional<double> fin) {
    Plateforme& p = plateforme();
    double echeance = p.monotone(), finTick = -INFINITY;
    for (;;) {
        const double jusqua = fin ? std::min(echeance, *fin) : echeance;
        Annonce annonce = Annonce::aucune;
        if (cadence.annonces)
            annonce = attendreLeTick(cadence, jusqua, finTick);
        else
            while (p.attendreAnnonce(jusqua) != Annonce::aucune) {
            }
        const double debut = p.monotone();
        if (fin && debut >= *fin) return;
        tick(annonce);
        finTick = p.monotone();
        if (debut >= echeance) echeance = echeanceSuivante(echeance, debut, cadence.periode);
    }
}

}  // namespace tarmilo
