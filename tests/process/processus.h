// Runs the real tarmilo binary as a child process for tests: pipes on its standard input,
// output and error, its output read line by line as JSON with a deadline, signals, and an
// exit status awaited with a deadline. Nothing here ever blocks without a deadline: a child
// that outlives one is killed and the test fails. Every line a tarmilo child writes is checked
// against the protocol's schema as it arrives, however the test reads it (schema_lignes.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarmilo::essai {

using namespace std::chrono_literals;
using Duree = std::chrono::milliseconds;

// The tarmilo binary: $TARMILO_BINAIRE, else the path the build gave.
std::string binaireTarmilo();

// An environment as a map, to be changed before a start: nullopt removes a variable.
class Environnement {
public:
    static Environnement courant();
    Environnement& fixer(const std::string& nom, const std::string& valeur);
    Environnement& retirer(const std::string& nom);
    std::vector<std::string> entrees() const;

private:
    std::map<std::string, std::string> variables_;
};

// How a run ended.
struct Fin {
    bool signale = false;  // ended by a signal rather than an exit
    int code = 0;          // exit status, or the signal number
    bool operator==(const Fin&) const = default;
};
std::string decrire(const Fin& fin);
inline constexpr Fin kSortie0{false, 0};
inline constexpr Fin kSortie2{false, 2};

class Processus {
public:
    // Starts `programme` with `args` (without the program name) and the given environment.
    // `protocole` false: a tarmilo whose output is text (its help, its version), not lines of
    // the protocol, and is not checked against the schema.
    Processus(const std::string& programme, const std::vector<std::string>& args,
              const Environnement& env = Environnement::courant(), bool protocole = true);
    ~Processus();  // a child still running is killed and reaped
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;

    pid_t pid() const { return pid_; }

    // The next complete line of standard output (without its line feed), or none when the
    // deadline passes or standard output ends first.
    std::optional<std::string> lireLigne(Duree delai);
    // The next line parsed as JSON; a line that is not one JSON object fails the test.
    std::optional<nlohmann::json> lireJson(Duree delai);
    // Reads lines until one has the given "type"; the lines passed over are kept in `sautees`.
    std::optional<nlohmann::json> attendreType(const std::string& type, Duree delai,
                                               std::vector<nlohmann::json>* sautees = nullptr);
    // Reads lines until a line satisfies the predicate, as attendreType.
    template <class Predicat>
    std::optional<nlohmann::json> attendre(Predicat predicat, Duree delai,
                                           std::vector<nlohmann::json>* sautees = nullptr);

    void fermerEntree();  // closes the write end of the child's standard input
    void fermerSortie();  // closes the read end of the child's standard output
    void signaler(int signal);

    // Waits for the end; past the deadline the child is killed, the test fails and none is
    // returned. Standard output and error are drained meanwhile.
    std::optional<Fin> attendreFin(Duree delai);
    // Whether the child is still running after `duree` (drains the pipes meanwhile).
    bool encoreEnVieApres(Duree duree);

    // What the child wrote on standard error so far, and what remains unread on standard
    // output (complete and partial lines), both as bytes.
    const std::string& erreur() const { return erreur_; }
    std::string sortieRestante() const { return sortie_; }

private:
    // Waits up to `delai` for something to read or for the end; returns false at the
    // deadline. `finAttendue` also wakes on the child's end.
    bool attendreEvenement(std::chrono::steady_clock::time_point limite, bool finAttendue);
    void lireDescripteur(int& fd, std::string& tampon);
    void recolter(bool bloquant);
    void verifierLignesRecues(const char* octets, size_t n);

    pid_t pid_ = -1;
    bool verifier_ = false;  // the child is tarmilo: its lines are checked against the schema
    std::string aVerifier_;  // the part of its current output line not checked yet
    int pidfd_ = -1;
    int entree_ = -1, sortieFd_ = -1, erreurFd_ = -1;
    std::string sortie_, erreur_;
    std::optional<Fin> fin_;
};

template <class Predicat>
std::optional<nlohmann::json> Processus::attendre(Predicat predicat, Duree delai,
                                                  std::vector<nlohmann::json>* sautees) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    for (;;) {
        const auto reste = std::chrono::duration_cast<Duree>(limite - std::chrono::steady_clock::now());
        if (reste.count() < 0) return std::nullopt;
        auto ligne = lireJson(reste);
        if (!ligne) return std::nullopt;
        if (predicat(*ligne)) return ligne;
        if (sautees) sautees->push_back(*ligne);
    }
}

// tarmilo started with `args`.
inline Processus lancerTarmilo(const std::vector<std::string>& args,
                               const Environnement& env = Environnement::courant()) {
    return Processus(binaireTarmilo(), args, env);
}

// The environment without any desktop session: no display, no session or accessibility bus.
Environnement sansSession();

// The address of the accessibility bus that the session bus of `env` names (org.a11y.Bus),
// asked again and again for up to 10 s while its launcher starts; empty when none came.
std::string adresseBusAccessibilite(const Environnement& env);

// Whether this test runs inside a headless desktop session (scripts/session-headless).
bool dansUneSession();

}  // namespace tarmilo::essai
