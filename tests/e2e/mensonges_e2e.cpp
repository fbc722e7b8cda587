// The tarmilo binary watching an application that lies on the accessibility bus (the menteuse
// fixture, in a bundle of its own), through each lie alone and all at once. Beside the lies the
// application shows one honest web area in a window, whose name changes every 3 s. Through every
// lie tarmilo reports the honest web area with its address and title, goes on passing (the
// name's changes are reported), writes each "erreur" message once (never the same one again and
// again), stays within a bounded memory, and ends with status 0 when its standard input closes.
// bench/mensonges.sh measures its memory and CPU under each lie.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;

constexpr const char* ADRESSE = "https://exemple.org/honnete";
constexpr const char* TITRE = "Page honnête";
// The application registers at once; tarmilo's start and first passes take a few seconds more.
constexpr Duree ARRIVEE = 20s;
// The web area's name changes every 3 s: a pass period and a lie's cost later, the new name.
constexpr Duree CHANGEMENT = 20s;
constexpr Duree PRET = 10s;
// tarmilo's resident memory with the fixture's whole tree in sight: its tables hold what one
// pass reads (20000 elements at most), whatever the application claims. Built with
// AddressSanitizer, tarmilo is started with a small quarantine of freed memory (the default keeps
// 256 MB) and its shadow and red zones may double what it holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr long MEMOIRE_MAX_KO = 400 * 1024;
#else
constexpr long MEMOIRE_MAX_KO = 200 * 1024;
#endif
// The same "erreur" message written more than this is a storm, not a report.
constexpr int REPETITIONS_MAX = 2;

struct Mensonge {
    const char* nom;
    std::vector<std::string> arguments;  // of the fixture
    friend std::ostream& operator<<(std::ostream& os, const Mensonge& m) { return os << m.nom; }
};

const Mensonge MENSONGES[] = {
    {"Cycle", {"cycle"}},
    {"Foule", {"foule"}},
    // A busy application (3000 calls a second): the calls of 20000 elements would keep it busy
    // for a minute.
    {"FouleOccupee", {"--debit", "3000", "foule"}},
    {"Profondeur", {"profondeur"}},
    {"NomEnorme", {"nom-enorme"}},
    {"Signatures", {"signatures"}},
    {"Muet", {"muet"}},
    {"Tardif", {"tardif"}},
    // The window's name and child count come late, its role, states and children in time.
    {"FenetreLente", {"fenetre-lente"}},
    {"Depart", {"depart"}},
    {"Evenements", {"evenements"}},
    {"Tous", {"tous"}},
};

// The resident memory of process `pid`, in kB; -1 when unknown.
long memoireKo(pid_t pid) {
    std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(statut, ligne))
        if (ligne.rfind("VmRSS:", 0) == 0) return std::stol(ligne.substr(6));
    return -1;
}

// Waits for the fixture's "pret" line in its log.
bool attendrePret(const std::filesystem::path& journal) {
    const auto limite = std::chrono::steady_clock::now() + PRET;
    while (std::chrono::steady_clock::now() < limite) {
        std::ifstream f(journal);
        std::string ligne;
        while (std::getline(f, ligne))
            if (ligne.rfind("pret ", 0) == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The honest zone's title in line `l`, if the line holds it.
std::optional<std::string> titreHonnete(const json& l) {
    auto zone = zoneDe(l, ADRESSE);
    if (!zone) return std::nullopt;
    const std::string titre = zone->value("titre", "");
    if (titre.rfind(TITRE, 0) != 0) return std::nullopt;
    return titre;
}

class Mensonges : public ::testing::TestWithParam<Mensonge> {};

TEST_P(Mensonges, LaZoneHonneteResteRapporteeEtTarmiloTientSesBornes) {
    DossierTemporaire dossier;
    const std::string identifiant = identifiantUnique("menteuse");
    const auto executable = bundleDe(dossier.chemin(), "Menteuse", MENTEUSE, "menteuse", identifiant);
    std::vector<std::string> arguments{"--url", ADRESSE, "--titre", TITRE};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto journal = dossier.chemin() / "menteuse.log";
    Programme menteuse(executable, arguments, journal);
    ASSERT_TRUE(attendrePret(journal)) << "the fixture did not register";

    const char* asan = std::getenv("ASAN_OPTIONS");
    Processus t = lancerTarmilo(
        {"--bundle", identifiant},
        Environnement::courant().fixer("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=16"));
    std::vector<json> lues;
    auto lire = [&](const json& l) {
        lues.push_back(l);
        return titreHonnete(l).has_value();
    };
    auto premiere = t.attendre(lire, ARRIVEE);
    ASSERT_TRUE(premiere) << "the honest web area was not reported; lines:\n"
                          << decrireZones(lues) << "unread: " << t.sortieRestante();
    const std::string avant = *titreHonnete(*premiere);
    auto suivante = t.attendre(
        [&](const json& l) {
            lues.push_back(l);
            auto titre = titreHonnete(l);
            return titre && *titre != avant;
        },
        CHANGEMENT);
    EXPECT_TRUE(suivante) << "the web area's new name was not reported; lines:\n" << decrireZones(lues);

    const long memoire = memoireKo(t.pid());
    EXPECT_GT(memoire, 0);
    EXPECT_LT(memoire, MEMOIRE_MAX_KO) << "tarmilo's resident memory, kB";
    std::map<std::string, int> erreurs;
    for (const json& l : lues)
        if (l.value("type", "") == "erreur") ++erreurs[l.value("message", "")];
    for (const auto& [message, fois] : erreurs)
        EXPECT_LE(fois, REPETITIONS_MAX) << "written " << fois << " times: " << message;
    EXPECT_TRUE(menteuse.vivant()) << "the fixture ended";

    t.fermerEntree();
    auto fin = t.attendreFin(5s);
    ASSERT_TRUE(fin) << "tarmilo did not end when its standard input closed";
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
}

INSTANTIATE_TEST_SUITE_P(, Mensonges, ::testing::ValuesIn(MENSONGES),
                         [](const ::testing::TestParamInfo<Mensonge>& i) { return std::string(i.param.nom); });

}  // namespace
}  // namespace tarmilo::essai
