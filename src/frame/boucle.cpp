#include "frame/boucle.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>

#include "output/ligne.h"

namespace tarmilo {

namespace {

std::atomic<bool> demandeDeFin{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the end is asked for from a signal handler");
// A pipe whose read end the platform's waits watch: a byte written ends the wait under way. The
// write end does not block, so that a signal handler never waits on it.
int tubeFin[2] = {-1, -1};

void reveiller() {
    if (tubeFin[1] < 0) return;
    const char octet = 0;
    while (::write(tubeFin[1], &octet, 1) < 0 && errno == EINTR) {
    }
}

// A signal asks for the end; a second one, while the first is served, ends the process at once.
void terminer(int) {
    if (demandeDeFin.exchange(true)) _exit(0);
    const int erreur = errno;
    reveiller();
    errno = erreur;
}

// How long the end of standard input may wait for the process to end by itself.
constexpr auto GARDE_FIN = std::chrono::seconds(3);

}  // namespace

void demanderFin() {
    demandeDeFin = true;
    reveiller();
}

bool finDemandee() { return demandeDeFin || sortieFermee(); }

void installerSignaux() {
    std::signal(SIGPIPE, SIG_IGN);
    if (tubeFin[0] < 0 && ::pipe(tubeFin) == 0) {
        for (int fd : tubeFin) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(tubeFin[1], F_SETFL, O_NONBLOCK);
    }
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
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        demanderFin();
        std::this_thread::sleep_for(GARDE_FIN);
        _exit(0);
    }).detach();
}

double echeanceSuivante(double echeance, double debut, double periode) {
    echeance += periode;
    if (echeance <= debut) echeance += periode * (std::floor((debut - echeance) / periode) + 1);
    return echeance;
}

namespace {

// What may still be done before its time: `jetons` at `depuis`, one more every `recharge` up to
// `rafale`. It may owe one: spent down to -1.
struct Reserve {
    double rafale, recharge, jetons, depuis;

    double a(double t) const { return std::min(rafale, jetons + (t - depuis) / recharge); }
    // The moment `n` is in the reserve.
    double quand(double n) const { return jetons >= n ? depuis : depuis + (n - jetons) * recharge; }
    double quandUnJeton() const { return quand(1); }
    bool peut(double t) const { return a(t) >= 1 - 1e-9; }
    bool peutDevoir(double t) const { return a(t) >= -1e-9; }
    void depenser(double t) {
        jetons = a(t) - 1;
        depuis = t;
    }
};

// The longest wait between two looks at whether the end was asked for, on a platform whose waits
// the end does not interrupt; none on the others.
constexpr double TRANCHE = 0.1;
double tranche = TRANCHE;

// Waits until `reveil` for an announcement, or until the end is asked for.
Annonce attendreAnnonceOuFin(double reveil) {
    Plateforme& p = plateforme();
    for (;;) {
        const Annonce annonce = p.attendreAnnonce(std::min(reveil, p.monotone() + tranche));
        if (annonce != Annonce::aucune || finDemandee() || p.monotone() >= reveil) return annonce;
    }
}

// Waits until `reveil`, or for an announcement and the quiet time that follows it, once the
// reserve of ticks allows it. Gives what was announced. The clock alone ends the wait: a
// platform may keep giving announcements, even past the deadline it was given.
Annonce attendreLeTick(const Cadence& c, double reveil, const Reserve& ticks) {
    Plateforme& p = plateforme();
    Annonce annonce = attendreAnnonceOuFin(reveil);
    if (annonce == Annonce::aucune) return annonce;
    const double premiere = p.monotone(), auPlusTot = std::max(premiere, ticks.quandUnJeton());
    for (double derniere = premiere;;) {
        const double quand =
            std::min(reveil, std::max(auPlusTot, std::min(derniere + c.silence, premiere + c.rassemblement)));
        if (p.monotone() >= quand) return annonce;
        const Annonce suivante = p.attendreAnnonce(quand);
        if (suivante == Annonce::aucune) return annonce;
        annonce = std::max(annonce, suivante);
        derniere = p.monotone();
    }
}

// Waits until `reveil`, whatever is announced meanwhile, or until the end is asked for.
void attendreLEcheance(double reveil) {
    Plateforme& p = plateforme();
    while (!finDemandee() && p.monotone() < reveil) attendreAnnonceOuFin(reveil);
}

}  // namespace

void executerMinuterie(const Cadence& c, const std::function<void(Annonce)>& tick, std::optional<double> fin) {
    Plateforme& p = plateforme();
    const bool interrompue = tubeFin[0] >= 0 && p.surveillerFin(tubeFin[0]);
    tranche = interrompue ? std::numeric_limits<double>::infinity() : TRANCHE;
    double echeance = p.monotone();
    Reserve ticks{c.rafale, c.recharge, c.rafale, echeance};
    Reserve passes{c.rafalePasses, c.rechargePasses, c.rafalePasses, echeance};
    bool passeEnAttente = false;     // a tree change announced, whose pass the reserve did not allow yet
    double dernierArbre = echeance;  // when the last tree change announced was served
    for (;;) {
        const double jusqua = fin ? std::min(echeance, *fin) : echeance;
        Annonce annonce = Annonce::aucune;
        if (c.annonces) {
            const double passe = std::min(passes.quandUnJeton(), std::max(dernierArbre + c.finRafale, passes.quand(0)));
            annonce = attendreLeTick(c, passeEnAttente ? std::min(jusqua, passe) : jusqua, ticks);
        } else {
            attendreLEcheance(jusqua);
        }
        const double debut = p.monotone();
        if ((fin && debut >= *fin) || finDemandee()) return;
        if (annonce == Annonce::arbre) dernierArbre = debut;
        if (annonce == Annonce::arbre || passeEnAttente) {
            const bool finDeRafale = annonce != Annonce::arbre && debut - dernierArbre >= c.finRafale - 1e-9;
            passeEnAttente = !(passes.peut(debut) || (finDeRafale && passes.peutDevoir(debut)));
            annonce = passeEnAttente ? Annonce::changement : Annonce::arbre;
            if (!passeEnAttente) passes.depenser(debut);
        }
        tick(annonce);
        if (debut >= echeance)
            echeance = echeanceSuivante(echeance, debut, c.periode);
        else
            ticks.depenser(debut);
    }
}

}  // namespace tarmilo
