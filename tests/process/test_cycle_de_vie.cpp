// The real tarmilo binary: command-line errors, first line, ways to end, and trust.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;

// Generous deadlines: they only keep a broken binary from hanging the suite.
constexpr Duree kDelaiLigne = 10s;
constexpr Duree kDelaiFin = 10s;

// --- Command-line errors ---

const std::string kBundle = "tarmilo : --bundle attend un identifiant\n";
const std::string kIntervalle = "tarmilo : --intervalle attend un nombre de ms\n";
const std::string kPid = "tarmilo : --pid-app attend un pid\n";
// The argument is inserted byte for byte, so a line feed or invalid UTF-8 in it is expected
// unchanged in the message.
std::string inconnue(const std::string& argument) {
    return "tarmilo : option inconnue « " + argument +
           " » (--bundle <id>, --intervalle <ms>, --suivre-panneau, --pid-app <pid>, --inspecter)\n";
}

// A command line and the whole of the standard error it must produce, final line feed included.
struct CasErreur {
    std::vector<std::string> args;
    std::string message;
};

// Builds the readable part of a test name, in which googletest accepts letters, digits and
// underscores. Arguments are joined with "_", dashes are dropped and other characters become "_":
// {"--intervalle", "3.5"} gives "intervalle_3_5". Different cases can give the same text ("0" and
// "-0" both end as "intervalle_0"), so callers put the case's index in front.
std::string nomDeCas(const std::vector<std::string>& args) {
    std::string nom;
    for (const auto& a : args) {
        nom += nom.empty() ? "" : "_";
        // Read as unsigned char because std::isalnum is undefined for negative values, which the
        // bytes of "\xff\xfe" would be where char is signed.
        for (unsigned char c : a) {
            if (c != '-') nom += std::isalnum(c) ? static_cast<char>(c) : '_';
        }
        // Makes an empty argument visible: {"--bundle", ""} becomes "bundle_vide".
        if (a.empty()) nom += "vide";
    }
    return nom;
}

class ErreursDeLigneDeCommande : public ::testing::TestWithParam<CasErreur> {};

// Waiting for the end comes first because it drains both pipes; only then are the two texts
// complete. They are compared whole, so one extra warning or a partial line of output fails the
// case.
TEST_P(ErreursDeLigneDeCommande, MessageStatut2EtRienSurLaSortie) {
    Processus p = lancerTarmilo(GetParam().args, sansSession());
    auto fin = p.attendreFin(kDelaiFin);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie2) << decrire(*fin);
    EXPECT_EQ(p.erreur(), GetParam().message);
    EXPECT_EQ(p.sortieRestante(), "");
}

// The numeric limits have their accepted neighbours in the ValeursAcceptees table: 2147483648 is
// refused as a pid here and 2147483647 accepted there, and likewise 9223372036854775808 and
// 9223372036854775807 for the interval. An option takes the next argument as its value even when
// that looks like an option, hence the interval's message for "--intervalle --bundle".
INSTANTIATE_TEST_SUITE_P(Table, ErreursDeLigneDeCommande,
                         ::testing::ValuesIn(std::vector<CasErreur>{
                             {{"--bundle"}, kBundle},
                             {{"--bundle", ""}, kBundle},
                             {{"--inspecter", "--bundle"}, kBundle},
                             {{"--intervalle"}, kIntervalle},
                             {{"--intervalle", "0"}, kIntervalle},
                             {{"--intervalle", "-0"}, kIntervalle},
                             {{"--intervalle", "+0"}, kIntervalle},
                             {{"--intervalle", "000"}, kIntervalle},
                             {{"--intervalle", "-5"}, kIntervalle},
                             {{"--intervalle", "1e3"}, kIntervalle},
                             {{"--intervalle", " 300"}, kIntervalle},
                             {{"--intervalle", "300 "}, kIntervalle},
                             {{"--intervalle", ""}, kIntervalle},
                             {{"--intervalle", "+"}, kIntervalle},
                             {{"--intervalle", "-"}, kIntervalle},
                             {{"--intervalle", "++3"}, kIntervalle},
                             {{"--intervalle", "0x10"}, kIntervalle},
                             {{"--intervalle", "3.5"}, kIntervalle},
                             {{"--intervalle", "٣"}, kIntervalle},                     // an Arabic-Indic digit
                             {{"--intervalle", "9223372036854775808"}, kIntervalle},   // 19 digits, past int64
                             {{"--intervalle", "99999999999999999999"}, kIntervalle},  // 20 digits
                             {{"--intervalle", "-9223372036854775808"}, kIntervalle},  // fits, but below 1
                             {{"--intervalle", "--bundle"}, kIntervalle},
                             {{"--pid-app"}, kPid},
                             {{"--pid-app", "0"}, kPid},
                             {{"--pid-app", "-0"}, kPid},
                             {{"--pid-app", "+0"}, kPid},
                             {{"--pid-app", "-1"}, kPid},
                             {{"--pid-app", "2147483648"}, kPid},
                             {{"--pid-app", "3000000000"}, kPid},
                             {{"--pid-app", "-2147483648"}, kPid},
                             {{"--pid-app", "4294967297"}, kPid},            // 2^32 + 1: wraps to 1 if cut to 32 bits
                             {{"--pid-app", "1000000000000000000"}, kPid},   // 19 digits
                             {{"--pid-app", "18446744073709551617"}, kPid},  // 20 digits, 2^64 + 1
                             {{"--pid-app", "12a"}, kPid},
                             {{"--pid-app", ""}, kPid},
                             {{"fenetre"}, inconnue("fenetre")},
                             {{"--inspecter", "fenetres"}, inconnue("fenetres")},
                             {{"--suivre-panneau", "100"}, inconnue("100")},
                             {{"--Bundle", "a"}, inconnue("--Bundle")},
                             {{"--inspecter=1"}, inconnue("--inspecter=1")},
                             {{"-help"}, inconnue("-help")},
                             {{"--help=1"}, inconnue("--help=1")},
                             {{"--intervalle", "0", "--help"}, kIntervalle},
                             {{""}, inconnue("")},
                             {{"a\nb\x1f"}, inconnue("a\nb\x1f")},
                             {{"\xff\xfe"}, inconnue("\xff\xfe")},  // not UTF-8: quoted unchanged
                             // The walk stops at the first error.
                             {{"--intervalle", "0", "--pid-app", "0"}, kIntervalle},
                             {{"--inconnue", "--bundle"}, inconnue("--inconnue")},
                             {{"--bundle", "a", "--pid-app", "0", "--x"}, kPid},
                         }),
                         [](const auto& info) { return std::to_string(info.index) + "_" + nomDeCas(info.param.args); });

// The process ends with status 0 and nothing on standard error.
void verifierFinSilencieuse(Processus& p) {
    auto fin = p.attendreFin(kDelaiFin);
    // A fatal assertion leaves only this helper, not the test that called it. The callers make
    // this their last step, so nothing goes on after a failed wait.
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
    EXPECT_EQ(p.erreur(), "");
}

// Values at the edges that are accepted: the program runs, its first line is "etat", and
// the end of its standard input ends it with status 0 and nothing on standard error.
class ValeursAcceptees : public ::testing::TestWithParam<std::vector<std::string>> {};

// The first line is awaited before the input is closed, so the case shows that the values were
// accepted and the program got going, not merely that it ended quietly.
TEST_P(ValeursAcceptees, DemarreNormalement) {
    Processus p = lancerTarmilo(GetParam(), sansSession());
    auto premiere = p.lireJson(kDelaiLigne);
    ASSERT_TRUE(premiere) << p.erreur();
    EXPECT_EQ((*premiere)["type"], "etat");
    p.fermerEntree();
    verifierFinSilencieuse(p);
}

// The empty argument list gives an empty name, and the index in front turns it into "0_", which is
// still a usable test name.
INSTANTIATE_TEST_SUITE_P(Table, ValeursAcceptees,
                         ::testing::ValuesIn(std::vector<std::vector<std::string>>{
                             {},
                             {"--intervalle", "1"},
                             {"--intervalle", "+300"},
                             {"--intervalle", "007"},
                             {"--intervalle", "2147483647"},
                             {"--intervalle", "9223372036854775807"},  // 19 digits, the largest int64
                             {"--intervalle", "00000000000000000000100"},
                             {"--pid-app", "2147483647"},
                             {"--pid-app", "+1"},
                             {"--pid-app", "00000000000000000001"},  // 20 digits with leading zeros
                             {"--bundle", "--intervalle"},
                             {"--bundle", "--inspecter"},
                             {"--suivre-panneau", "--intervalle", "700", "--inspecter"},
                             {"--bundle", "a", "--bundle", "b", "--pid-app", "5", "--pid-app", "7"},
                         }),
                         [](const auto& info) { return std::to_string(info.index) + "_" + nomDeCas(info.param); });

// --- Help and version ---

// The help and the version go to standard output, alone, with status 0; no session is needed.
std::string sortieDe(const std::vector<std::string>& args) {
    // The last argument turns off the schema check, since this output is plain text. No line is
    // read before the end, so what remains on standard output is everything the child wrote.
    Processus p(binaireTarmilo(), args, sansSession(), false);
    auto fin = p.attendreFin(kDelaiFin);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. An empty `fin` compares unequal to kSortie0, and the message then avoids
    // dereferencing it.
    EXPECT_EQ(fin, kSortie0) << (fin ? decrire(*fin) : "still running");
    EXPECT_EQ(p.erreur(), "");
    return p.sortieRestante();
}

// Every option of the manual page's synopsis (its .OP lines, and the .RB line of the repeatable
// --bundle), in the help.
std::vector<std::string> optionsDuManuel() {
    // A page that cannot be opened yields an empty list and no error here; the count checked in
    // the Aide test catches it.
    std::ifstream page(TARMILO_PAGE_MANUEL);
    std::vector<std::string> options;
    for (std::string ligne; std::getline(page, ligne);) {
        for (std::string_view debut : {".OP ", ".RB [ \""}) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a "starts with" test.
            if (ligne.rfind(debut, 0) != 0) continue;
            // Takes the word after the prefix, up to the next space. With no such space the length
            // is far too large and substr stops at the end of the line.
            std::string option = ligne.substr(debut.size(), ligne.find(' ', debut.size()) - debut.size());
            // The page writes a dash as a backslash and a dash. Each pass replaces one such pair,
            // so "\-\-x" becomes "--x" after two passes.
            for (size_t i; (i = option.find("\\-")) != std::string::npos;) option.replace(i, 2, "-");
            options.push_back(option);
        }
    }
    return options;
}

TEST(Aide, SynopsisOptionsCommandeEtManuel) {
    const std::string aide = sortieDe({"--help"});
    EXPECT_EQ(sortieDe({"-h"}), aide);
    // The interval 0 would be an error, but the help is given as soon as "-h" is reached. The
    // error table holds the reverse order, where "--intervalle 0" comes before "--help" and wins.
    EXPECT_EQ(sortieDe({"--suivre-panneau", "-h", "--intervalle", "0"}), aide);
    ASSERT_EQ(aide.rfind("usage : tarmilo [--bundle <id>]", 0), 0u) << aide;
    const auto options = optionsDuManuel();
    // Without this count, a page in which no option was recognised would let the loop below pass
    // without checking anything.
    EXPECT_EQ(options.size(), 6u);
    // The opening bracket ties the match to the synopsis form, "[--bundle" for instance, so a
    // mention elsewhere in the text is not enough.
    for (const auto& option : options) EXPECT_NE(aide.find("[" + option), std::string::npos) << option;
    for (const char* mot : {"tarmilo fenetres", "--version", "docs/tarmilo.1", "man tarmilo"})
        EXPECT_NE(aide.find(mot), std::string::npos) << mot;
}

TEST(Aide, VersionDuProjet) {
    EXPECT_EQ(sortieDe({"--version"}), std::string("tarmilo ") + TARMILO_VERSION + " (protocole 1)\n");
    // The version ends the reading of arguments just as the help does: the unknown "--x" after it
    // goes unreported, and the valid "--bundle a" before it changes nothing.
    EXPECT_EQ(sortieDe({"--bundle", "a", "--version", "--x"}), sortieDe({"--version"}));
}

// --- First line and ways to end ---

TEST(PremiereLigne, EtatAvecConfianceEtVersion) {
    Processus p = lancerTarmilo({"--bundle", "org.tarmilo.essai.aucun"}, sansSession());
    auto ligne = p.lireJson(kDelaiLigne);
    ASSERT_TRUE(ligne) << p.erreur();
    // Compares the whole object: a further member would fail the test, while the order of the
    // members does not matter.
    EXPECT_EQ(*ligne, (nlohmann::json{{"type", "etat"}, {"confiance", false}, {"version", "1"}}));
}

// Nothing is awaited between the start and the closing, so the child may find its input already at
// its end when it first looks. That must count as a normal end too.
TEST(Fin, EntreeFermeeAvantLeDemarrage) {
    Processus p = lancerTarmilo({}, sansSession());
    p.fermerEntree();
    verifierFinSilencieuse(p);
}

TEST(Fin, EntreeFermeeEnCoursDeRoute) {
    Processus p = lancerTarmilo({"--intervalle", "100"}, sansSession());
    ASSERT_TRUE(p.lireJson(kDelaiLigne));
    // Bytes on standard input are read and ignored.
    ASSERT_TRUE(p.encoreEnVieApres(300ms));
    // The child has by now run for several of its 100 ms intervals, so this end of input reaches
    // it in the middle of its work and not during its start.
    p.fermerEntree();
    verifierFinSilencieuse(p);
}

// The counterpart of the two tests above: with the input left open, the child must not end by
// itself. It is still running when the test finishes, and the destructor of `p` kills and reaps
// it.
TEST(Fin, EntreeRestantOuverteNeTerminePas) {
    Processus p = lancerTarmilo({"--intervalle", "100"}, sansSession());
    ASSERT_TRUE(p.lireJson(kDelaiLigne));
    EXPECT_TRUE(p.encoreEnVieApres(2500ms));  // past one slow check
}

// The parameter is the number of the signal to send.
class Signaux : public ::testing::TestWithParam<int> {};

TEST_P(Signaux, TerminentAvecLeStatut0) {
    Processus p = lancerTarmilo({"--intervalle", "100"}, sansSession());
    // The first line is written after the signal handling is in place.
    ASSERT_TRUE(p.lireJson(kDelaiLigne));
    // A signal left to its default action would end the child with `signale` true and the signal's
    // number as code, {true, 15} for SIGTERM on Linux, which differs from the expected {false, 0}.
    p.signaler(GetParam());
    verifierFinSilencieuse(p);
}

// Each case named after its signal, without "SIG" (glibc's sigabbrev_np, which macOS lacks).
std::string nomDuSignal(int signal) {
    switch (signal) {
        case SIGTERM: return "TERM";
        case SIGINT: return "INT";
        case SIGHUP: return "HUP";
        default: return std::to_string(signal);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Signaux, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return nomDuSignal(info.param); });

// With the read end closed, a write by the child meets a broken pipe. It must end with status 0
// and in silence, not be killed by SIGPIPE. Its input stays open, so the end cannot be due to
// that.
TEST(Fin, SortieFermeeAvantLaPremiereLigne) {
    Processus p = lancerTarmilo({}, sansSession());
    p.fermerSortie();
    verifierFinSilencieuse(p);
}

// --- Trust ---

TEST(Confiance, VraieDansUneSession) {
    // Trust can be true only where a session exists, so elsewhere the test is skipped and not
    // failed.
    if (!dansUneSession()) GTEST_SKIP() << "run under scripts/session-headless";
    // No environment is given, so the child inherits the session of the test program, unlike the
    // other tests here, which start from sansSession().
    Processus p = lancerTarmilo({"--bundle", "org.tarmilo.essai.aucun"});
    auto ligne = p.lireJson(kDelaiLigne);
    ASSERT_TRUE(ligne) << p.erreur();
    EXPECT_EQ(*ligne, (nlohmann::json{{"type", "etat"}, {"confiance", true}, {"version", "1"}}));
}

// A private session bus and accessibility bus with its registry, as a desktop session starts
// them, at a given address; stopped (and their processes reaped) on destruction.
class BusAccessibilite {
public:
    // Starts the three processes in the order of their dependencies, each step waiting for what
    // the next one needs. A step that fails returns early with pret_ still false; the object is
    // constructed all the same, so its destructor stops whatever had started.
    BusAccessibilite(const fs::path& dossier, const std::string& adresse) {
        // fixer returns a reference to the temporary that sansSession() gave, so `env` must be a
        // copy: a reference would dangle after this statement.
        Environnement env = sansSession()
                                .fixer("DBUS_SESSION_BUS_ADDRESS", adresse)
                                .fixer("XDG_RUNTIME_DIR", dossier.string())
                                .fixer("XDG_CACHE_HOME", dossier.string());
        // Built in place because a Processus cannot be copied or moved. With --nofork the daemon
        // stays the very process whose pid is held, so signals reach it and its end can be
        // awaited.
        bus_.emplace("/usr/bin/dbus-daemon",
                     std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + adresse,
                                              "--print-address=1"},
                     env);
        // The daemon prints its address once it is listening, so this line tells that the launcher
        // can connect.
        if (!bus_->lireLigne(10s)) return;
        lanceur_.emplace("/usr/libexec/at-spi-bus-launcher",
                         std::vector<std::string>{"--launch-immediately", "--a11y=1"}, env);
        const std::string adresseA11y = adresseBusAccessibilite(env);
        if (adresseA11y.empty()) return;
        // fixer changes `env` itself. The daemon and the launcher are already running, so only the
        // registry receives the address of the accessibility bus.
        registre_.emplace("/usr/libexec/at-spi2-registryd", std::vector<std::string>{"--use-gnome-session=false"},
                          env.fixer("AT_SPI_BUS_ADDRESS", adresseA11y));
        // Says that all three were started, not that the registry has finished registering; the
        // test allows for that with its own deadline.
        pret_ = true;
    }
    // Stops them in the reverse order of their start, skipping those never started. Each has 5 s,
    // so this takes about 15 s at worst, and one that overruns is killed and fails the test.
    ~BusAccessibilite() {
        // The launcher stops the accessibility bus it started when it is asked to end.
        for (auto* p : {&registre_, &lanceur_, &bus_}) {
            if (!*p) continue;
            (*p)->signaler(SIGTERM);
            (*p)->attendreFin(5s);
        }
    }
    bool pret() const { return pret_; }

private:
    std::optional<Processus> bus_, lanceur_, registre_;
    bool pret_ = false;
};

// Follows one tarmilo process through three states: no bus at its address, a bus that appears
// there, and the same bus gone. The child is never restarted, so it has to notice both changes by
// itself.
TEST(Confiance, FausseSansSessionPuisVraieQuandLeBusApparaitPuisFausse) {
    struct Dossier {
        fs::path chemin;
        // Declared before the processes, hence destroyed after them: the folder goes once nothing
        // uses it. The overload with an error code keeps the destructor from throwing.
        ~Dossier() {
            std::error_code ignoree;
            fs::remove_all(chemin, ignoree);
        }
    } temporaire;
    std::string modele = (fs::temp_directory_path() / "tarmilo-bus.XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in `modele`, so the path is copied to
    // `temporaire` only afterwards.
    ASSERT_TRUE(::mkdtemp(modele.data()));
    temporaire.chemin = modele;
    const fs::path& dossier = temporaire.chemin;
    const std::string adresse = "unix:path=" + (dossier / "bus").string();
    {
        // The address points into the new, still empty folder. Nothing listens there yet, so the
        // first state must be without trust.
        Processus p = lancerTarmilo({"--bundle", "org.tarmilo.essai.aucun"},
                                    sansSession().fixer("DBUS_SESSION_BUS_ADDRESS", adresse));
        auto premiere = p.lireJson(kDelaiLigne);
        ASSERT_TRUE(premiere) << p.erreur();
        EXPECT_EQ(*premiere, (nlohmann::json{{"type", "etat"}, {"confiance", false}, {"version", "1"}}));

        std::vector<nlohmann::json> autres;
        {
            // The inner block sets the lifetime of the buses: leaving it runs the destructor, and
            // that is how they go away while `p` keeps running.
            BusAccessibilite bus(dossier, adresse);
            ASSERT_TRUE(bus.pret()) << "the session and accessibility buses did not start";
            // Returns the first "etat" line whatever its value, so a repeated state without trust
            // would be returned here and fail the comparison below.
            auto vraie = p.attendreType("etat", 15s, &autres);
            ASSERT_TRUE(vraie) << "no \"etat\" line after the bus appeared";
            EXPECT_EQ(*vraie, (nlohmann::json{{"type", "etat"}, {"confiance", true}, {"version", "1"}}));
        }
        // The bus went away: trust is lost at a later slow check.
        auto fausse = p.attendreType("etat", 15s, &autres);
        ASSERT_TRUE(fausse) << "no \"etat\" line after the bus went away";
        EXPECT_EQ((*fausse)["confiance"], false);
        // `autres` holds the lines passed over in both waits. Between two changes of state only
        // "absent" lines are allowed, so an error or information line about the lost bus would
        // fail here.
        for (const auto& l : autres) EXPECT_EQ(l["type"], "absent") << l.dump();
    }
}

}  // namespace
}  // namespace tarmilo::essai
