#include "process/processus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <filesystem>

#include <gtest/gtest.h>

#include "process/schema_lignes.h"

extern char** environ;

namespace tarmilo::essai {
namespace {

using Horloge = std::chrono::steady_clock;

void fermer(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Tube {
    int lecture = -1, ecriture = -1;
    Tube() {
        int fds[2];
#ifdef __linux__
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
#else
        // macOS has no pipe2: each end is marked close-on-exec once made (the tests start their
        // children from one thread).
        if (::pipe(fds) != 0) return;
        for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
        lecture = fds[0], ecriture = fds[1];
    }
};

int delaiPoll(Horloge::time_point limite) {
    auto reste = std::chrono::duration_cast<Duree>(limite - Horloge::now()).count();
    return reste < 0 ? 0 : static_cast<int>(std::min<long long>(reste, 60'000));
}

}  // namespace

std::string binaireTarmilo() {
    if (const char* chemin = std::getenv("TARMILO_BINAIRE"); chemin && *chemin) return chemin;
#ifdef TARMILO_BINAIRE_DEFAUT
    return TARMILO_BINAIRE_DEFAUT;
#else
    return "tarmilo";
#endif
}

Environnement Environnement::courant() {
    Environnement env;
    for (char** e = environ; *e; ++e) {
        std::string entree = *e;
        auto egal = entree.find('=');
        if (egal != std::string::npos) env.variables_[entree.substr(0, egal)] = entree.substr(egal + 1);
    }
    return env;
}

Environnement& Environnement::fixer(const std::string& nom, const std::string& valeur) {
    variables_[nom] = valeur;
    return *this;
}

Environnement& Environnement::retirer(const std::string& nom) {
    variables_.erase(nom);
    return *this;
}

std::vector<std::string> Environnement::entrees() const {
    std::vector<std::string> resultat;
    for (const auto& [nom, valeur] : variables_) resultat.push_back(nom + "=" + valeur);
    return resultat;
}

Environnement sansSession() {
    return Environnement::courant()
        .retirer("DISPLAY")
        .retirer("WAYLAND_DISPLAY")
        .retirer("DBUS_SESSION_BUS_ADDRESS")
        .retirer("AT_SPI_BUS_ADDRESS")
        .fixer("XDG_RUNTIME_DIR", "/nonexistent");
}

std::string adresseBusAccessibilite(const Environnement& env) {
    for (int essai = 0; essai < 100; ++essai) {
        Processus demande(
            "/usr/bin/dbus-send",
            {"--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
            env);
        // The answer is the address, indented, without a line feed.
        if (demande.attendreFin(5s) == kSortie0) {
            std::string adresse = demande.sortieRestante();
            std::erase_if(adresse, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
            if (!adresse.empty()) return adresse;
        }
        ::usleep(100'000);
    }
    return {};
}

bool dansUneSession() {
    return std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::getenv("AT_SPI_BUS_ADDRESS");
}

std::string decrire(const Fin& fin) { return (fin.signale ? "signal " : "exit status ") + std::to_string(fin.code); }

Processus::Processus(const std::string& programme, const std::vector<std::string>& args, const Environnement& env,
                     bool protocole)
    : verifier_(protocole &&
                (programme == binaireTarmilo() || std::filesystem::path(programme).filename() == "tarmilo")) {
    Tube entree, sortie, erreur;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, entree.lecture, 0);
    posix_spawn_file_actions_adddup2(&actions, sortie.ecriture, 1);
    posix_spawn_file_actions_adddup2(&actions, erreur.ecriture, 2);
    // The child starts with every signal at its default and none blocked, whatever the test
    // runner inherited (a background job has SIGINT ignored, for instance).
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    sigset_t tous, aucun;
    sigfillset(&tous);
    sigemptyset(&aucun);
    posix_spawnattr_setsigdefault(&attributs, &tous);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> mots = args;
    mots.insert(mots.begin(), programme);
    std::vector<char*> argv;
    for (auto& m : mots) argv.push_back(m.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = env.entrees();
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    const int echec = ::posix_spawn(&pid_, programme.c_str(), &actions, &attributs, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
    fermer(entree.lecture);
    fermer(sortie.ecriture);
    fermer(erreur.ecriture);
    entree_ = entree.ecriture;
    sortieFd_ = sortie.lecture;
    erreurFd_ = erreur.lecture;
    if (echec != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << programme << ": " << std::strerror(echec);
        return;
    }
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif  // elsewhere (macOS) the end shows as the pipes closing, and is awaited in small steps
    // Writes to a child that stopped reading must fail, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
}

Processus::~Processus() {
    if (pid_ > 0 && !fin_) {
        ::kill(pid_, SIGKILL);
        recolter(true);
    }
    fermer(entree_);
    fermer(sortieFd_);
    fermer(erreurFd_);
    fermer(pidfd_);
}

void Processus::recolter(bool bloquant) {
    if (fin_ || pid_ <= 0) return;
    int statut = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &statut, bloquant ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    fin_ = WIFSIGNALED(statut) ? Fin{true, WTERMSIG(statut)} : Fin{false, WEXITSTATUS(statut)};
}

void Processus::lireDescripteur(int& fd, std::string& tampon) {
    char bloc[4096];
    ssize_t n = ::read(fd, bloc, sizeof bloc);
    if (n > 0) {
        tampon.append(bloc, static_cast<size_t>(n));
        if (&tampon == &sortie_) verifierLignesRecues(bloc, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fermer(fd);
    }
}

void Processus::verifierLignesRecues(const char* octets, size_t n) {
    if (!verifier_) return;
    aVerifier_.append(octets, n);
    size_t debut = 0;
    for (size_t fin; (fin = aVerifier_.find('\n', debut)) != std::string::npos; debut = fin + 1)
        verifierLigne(aVerifier_.substr(debut, fin - debut));
    aVerifier_.erase(0, debut);
}

bool Processus::attendreEvenement(Horloge::time_point limite, bool finAttendue) {
    pollfd fds[3];
    nfds_t n = 0;
    if (sortieFd_ >= 0) fds[n++] = {sortieFd_, POLLIN, 0};
    if (erreurFd_ >= 0) fds[n++] = {erreurFd_, POLLIN, 0};
    if (finAttendue && pidfd_ >= 0 && !fin_) fds[n++] = {pidfd_, POLLIN, 0};
    if (n == 0) return false;
    int pret = ::poll(fds, n, delaiPoll(limite));
    if (pret < 0 && errno == EINTR) return true;
    if (pret <= 0) return false;
    for (nfds_t i = 0; i < n; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == sortieFd_)
            lireDescripteur(sortieFd_, sortie_);
        else if (fds[i].fd == erreurFd_)
            lireDescripteur(erreurFd_, erreur_);
        else
            recolter(false);
    }
    return true;
}

std::optional<std::string> Processus::lireLigne(Duree delai) {
    const auto limite = Horloge::now() + delai;
    for (;;) {
        auto fin = sortie_.find('\n');
        if (fin != std::string::npos) {
            std::string ligne = sortie_.substr(0, fin);
            sortie_.erase(0, fin + 1);
            return ligne;
        }
        if (sortieFd_ < 0 || Horloge::now() >= limite) return std::nullopt;
        if (!attendreEvenement(limite, false) && Horloge::now() >= limite) return std::nullopt;
    }
}

std::optional<nlohmann::json> Processus::lireJson(Duree delai) {
    auto ligne = lireLigne(delai);
    if (!ligne) return std::nullopt;
    auto json = nlohmann::json::parse(*ligne, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        ADD_FAILURE() << "not one JSON object per line: " << *ligne;
        return std::nullopt;
    }
    return json;
}

std::optional<nlohmann::json> Processus::attendreType(const std::string& type, Duree delai,
                                                      std::vector<nlohmann::json>* sautees) {
    return attendre([&](const nlohmann::json& l) { return l.value("type", "") == type; }, delai, sautees);
}

void Processus::fermerEntree() { fermer(entree_); }

void Processus::fermerSortie() { fermer(sortieFd_); }

void Processus::signaler(int signal) {
    if (pid_ > 0 && !fin_) ::kill(pid_, signal);
}

std::optional<Fin> Processus::attendreFin(Duree delai) {
    const auto limite = Horloge::now() + delai;
    recolter(false);
    while (!fin_ && Horloge::now() < limite) {
        if (!attendreEvenement(limite, true)) {
            // Nothing left to poll (pipes closed, no pidfd): wait in small steps.
            ::usleep(5'000);
        }
        recolter(false);
    }
    if (fin_) {
        // Whatever the child wrote before it ended is still in the pipes (read until their
        // end, for at most a second in case a grandchild keeps them open).
        const auto limiteVidage = Horloge::now() + 1s;
        while ((sortieFd_ >= 0 || erreurFd_ >= 0) && attendreEvenement(limiteVidage, false)) {
        }
        return fin_;
    }
    ADD_FAILURE() << "tarmilo (pid " << pid_ << ") still running after " << delai.count() << " ms: killed";
    ::kill(pid_, SIGKILL);
    recolter(true);
    return std::nullopt;
}

bool Processus::encoreEnVieApres(Duree duree) {
    const auto limite = Horloge::now() + duree;
    while (!fin_ && Horloge::now() < limite) {
        if (!attendreEvenement(limite, true)) ::usleep(5'000);
        recolter(false);
    }
    return !fin_;
}

}  // namespace tarmilo::essai
