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

// The ticks that may still be brought forward: `jetons` at `depuis`, one more every `recharge`
// up to `rafale`.
struct Reserve {
    double jetons, depuis;

    double a(double t, const Cadence& c) const { return std::min(c.rafale, jetons + (t - depuis) / c.recharge); }
    // The moment one whole tick is in the reserve.
    double quandUnJeton(const Cadence& c) const { return jetons >= 1 ? depuis : depuis + (1 - jetons) * c.recharge; }
    void depenser(double t, const Cadence& c) {
        jetons = a(t, c) - 1;
        depuis = t;
    }
};

// Waits for the next tick: the timer's deadline `echeance`, or an announcement and the quiet
// time that follows it, once the reserve allows it. Gives what was announced.
Annonce attendreLeTick(const Cadence& c, double echeance, const Reserve& reserve) {
    Plateforme& p = plateforme();
    Annonce annonce = p.attendreAnnonce(echeance);
    if (annonce == Annonce::aucune) return annonce;
    const double premiere = p.monotone(), auPlusTot = std::max(premiere, reserve.quandUnJeton(c));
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
    double echeance = p.monotone();
    Reserve reserve{cadence.rafale, echeance};
    for (;;) {
        const double jusqua = fin ? std::min(echeance, *fin) : echeance;
        Annonce annonce = Annonce::aucune;
        if (cadence.annonces)
            annonce = attendreLeTick(cadence, jusqua, reserve);
        else
            while (p.attendreAnnonce(jusqua) != Annonce::aucune) {
            }
        const double debut = p.monotone();
        if (fin && debut >= *fin) return;
        tick(annonce);
        if (debut >= echeance)
            echeance = echeanceSuivante(echeance, debut, cadence.periode);
        else
            reserve.depenser(debut, cadence);
    }
}

}  // namespace tarmilo
