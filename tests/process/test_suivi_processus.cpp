// The real tarmilo binary follows real processes started from a temporary application
// bundle: which process is followed, when another is adopted, and "absent".
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;

constexpr Duree kDelaiLigne = 10s;
// Long enough for several slow checks (one every 2 seconds): what has not happened by then
// is not going to happen.
constexpr Duree kSilence = 5s;
const std::string kDebutInfo = "interface enrichie : ";

// T.app in a folder of its own: Contents/Info.plist naming `T` as the main executable and a
// bundle identifier unique to this run, Contents/MacOS/T a copy of /bin/sleep.
class Bundle {
public:
    Bundle() {
        std::string modele = (fs::temp_directory_path() / "tarmilo-suivi.XXXXXX").string();
        dossier_ = fs::canonical(::mkdtemp(modele.data()));
        identifiant_ = "org.tarmilo.essai." + std::to_string(::getpid()) + "." +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(macos());
        std::ofstream(racine() / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>CFBundleIdentifier</key><string>" << identifiant_ << "</string>"
            << "<key>CFBundleExecutable</key><string>T</string></dict></plist>\n";
        fs::copy_file("/bin/sleep", macos() / "T");
    }
    ~Bundle() {
        std::error_code ignoree;
        fs::remove_all(dossier_, ignoree);
    }
    const std::string& identifiant() const { return identifiant_; }
    fs::path racine() const { return dossier_ / "T.app"; }
    fs::path macos() const { return racine() / "Contents/MacOS"; }
    fs::path dossier() const { return dossier_; }

private:
    fs::path dossier_;
    std::string identifiant_;
};

// A program of the bundle that runs until it is stopped; stopping kills and reaps it at once,
// so that it does not linger as a process that still answers the null signal.
class Programme {
public:
    explicit Programme(const fs::path& chemin) : p_(chemin.string(), {"600"}) {}
    pid_t pid() const { return p_.pid(); }
    void arreter() {
        p_.signaler(SIGKILL);
        p_.attendreFin(5s);
    }

private:
    Processus p_;
};

bool estInfoAdoption(const nlohmann::json& l) {
    return l.value("type", "") == "info" && l.value("message", "").starts_with(kDebutInfo);
}

// tarmilo watching the bundle, with its first line read.
class Suivi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dansUneSession()) GTEST_SKIP() << "run under scripts/session-headless";
    }

    void demarrer() {
        tarmilo_.emplace(binaireTarmilo(), std::vector<std::string>{"--bundle", bundle_.identifiant()});
        auto etat = tarmilo_->lireJson(kDelaiLigne);
        ASSERT_TRUE(etat) << tarmilo_->erreur();
        ASSERT_EQ((*etat)["type"], "etat");
        // Reading the followed process's id needs trust: without it no "zones" line is written.
        ASSERT_EQ((*etat)["confiance"], true) << "no accessibility trust in this session";
    }

    // The next adoption: its "info" line, then the "zones" line that names the followed pid.
    // The "erreur" and "diagnostic" lines of a pass over a program without an accessibility
    // tree, and the fallback probes' "info" lines, may come between.
    std::optional<pid_t> attendreAdoption() {
        std::vector<nlohmann::json> sautees;
        auto info = tarmilo_->attendre(estInfoAdoption, kDelaiLigne, &sautees);
        EXPECT_TRUE(info) << "no adoption";
        auto zones = tarmilo_->attendreType("zones", kDelaiLigne, &sautees);
        EXPECT_TRUE(zones) << "no \"zones\" line after the adoption";
        for (const auto& l : sautees) {
            const std::string message = l.value("message", "");
            const bool sonde = l["type"] == "info" &&
                               (message.starts_with("test de focus") || message.starts_with("test de position"));
            EXPECT_TRUE(l["type"] == "erreur" || l["type"] == "diagnostic" || l["type"] == "absent" || sonde)
                << l.dump();
        }
        if (!info || !zones) return std::nullopt;
        return (*zones)["pid"].get<pid_t>();
    }

    // Lines written within `duree`.
    std::vector<nlohmann::json> lignesPendant(Duree duree) {
        std::vector<nlohmann::json> lignes;
        tarmilo_->attendre([](const nlohmann::json&) { return false; }, duree, &lignes);
        return lignes;
    }

    static bool contient(const std::vector<nlohmann::json>& lignes, bool (*predicat)(const nlohmann::json&)) {
        return std::any_of(lignes.begin(), lignes.end(), predicat);
    }
    static bool estAbsent(const nlohmann::json& l) { return l.value("type", "") == "absent"; }

    Bundle bundle_;
    std::optional<Processus> tarmilo_;
};

TEST_F(Suivi, AbsentUneFoisTantQueRienNeTourne) {
    ASSERT_NO_FATAL_FAILURE(demarrer());
    auto absent = tarmilo_->lireJson(kDelaiLigne);
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, (nlohmann::json{{"type", "absent"}}));
    EXPECT_TRUE(lignesPendant(kSilence).empty());

    // A process seen then gone: one more "absent".
    Programme programme(bundle_.macos() / "T");
    ASSERT_EQ(attendreAdoption(), programme.pid());
    programme.arreter();
    std::vector<nlohmann::json> sautees;
    EXPECT_TRUE(tarmilo_->attendre(estAbsent, kDelaiLigne, &sautees));
    EXPECT_FALSE(contient(lignesPendant(kSilence), estAbsent));
}

TEST_F(Suivi, ProgrammeLanceDepuisLeBundleSuivi) {
    ASSERT_NO_FATAL_FAILURE(demarrer());
    Programme programme(bundle_.macos() / "T");
    EXPECT_EQ(attendreAdoption(), programme.pid());
    // Followed once: no second adoption while it runs.
    EXPECT_FALSE(contient(lignesPendant(kSilence), estInfoAdoption));
}

TEST_F(Suivi, AutreExecutableDuBundleIgnore) {
    fs::copy_file("/bin/sleep", bundle_.macos() / "Autre");
    fs::create_directories(bundle_.racine() / "Contents/Helpers");
    fs::copy_file("/bin/sleep", bundle_.racine() / "Contents/Helpers/T");
    Programme autre(bundle_.macos() / "Autre");
    Programme aide(bundle_.racine() / "Contents/Helpers/T");
    ASSERT_NO_FATAL_FAILURE(demarrer());
    auto lignes = lignesPendant(kSilence);
    EXPECT_FALSE(contient(lignes, estInfoAdoption));
    EXPECT_TRUE(contient(lignes, estAbsent));
    // The main executable, started now, is.
    Programme principal(bundle_.macos() / "T");
    EXPECT_EQ(attendreAdoption(), principal.pid());
}

// Started through a symbolic link (outside the bundle) to the main executable.
TEST_F(Suivi, LienVersLExecutablePrincipalSuivi) {
    const fs::path lien = bundle_.dossier() / "raccourci";
    fs::create_symlink(bundle_.macos() / "T", lien);
    ASSERT_NO_FATAL_FAILURE(demarrer());
    Programme programme(lien);
    EXPECT_EQ(attendreAdoption(), programme.pid());
}

// The main executable named in Info.plist is itself a symbolic link to another file of the
// folder: the program that file runs is the bundle's main executable.
TEST_F(Suivi, ExecutablePrincipalQuiEstUnLien) {
    fs::rename(bundle_.macos() / "T", bundle_.macos() / "vrai");
    fs::create_symlink("vrai", bundle_.macos() / "T");
    ASSERT_NO_FATAL_FAILURE(demarrer());
    Programme programme(bundle_.macos() / "T");
    EXPECT_EQ(attendreAdoption(), programme.pid());
}

TEST_F(Suivi, DeDeuxInstancesLaPlusPetiteSuivieLAutreAdopteeEnsuite) {
    Programme a(bundle_.macos() / "T"), b(bundle_.macos() / "T");
    Programme& basse = a.pid() < b.pid() ? a : b;
    Programme& haute = a.pid() < b.pid() ? b : a;
    ASSERT_NO_FATAL_FAILURE(demarrer());
    ASSERT_EQ(attendreAdoption(), basse.pid());
    EXPECT_FALSE(contient(lignesPendant(kSilence), estInfoAdoption));

    basse.arreter();
    EXPECT_EQ(attendreAdoption(), haute.pid());
    EXPECT_FALSE(contient(lignesPendant(kSilence), estAbsent));
}

// Standard output closed by the reader while tarmilo runs: its next line (here the adoption's
// "info", written with or without trust) ends it with status 0 and nothing on standard error.
TEST(SortieFermee, PendantLeSuivi) {
    Bundle bundle;
    Processus tarmilo = lancerTarmilo({"--bundle", bundle.identifiant()}, sansSession());
    ASSERT_TRUE(tarmilo.attendreType("absent", kDelaiLigne));
    tarmilo.fermerSortie();
    Programme programme(bundle.macos() / "T");
    auto fin = tarmilo.attendreFin(kDelaiLigne);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
    EXPECT_EQ(tarmilo.erreur(), "");
}

}  // namespace
}  // namespace tarmilo::essai
