// The macOS backend on the real system, where no permission is needed: the process list and
// executable paths (libproc) against this very process, the bundle identifier and main
// executable of applications every macOS from 11 on has, the window server's list with its
// bounds, and the wait of the run loop with no observer, which sleeps until its deadline.
#include <ApplicationServices/ApplicationServices.h>
#include <mach-o/dyld.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "macos/essai_cf.h"
#include "platform/macos/plateforme_macos.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo::essai {
namespace {

using macos::RefCF;

// This test program's executable, links resolved.
std::string cetExecutable() {
    char chemin[PATH_MAX] = {};
    uint32_t taille = sizeof chemin;
    if (_NSGetExecutablePath(chemin, &taille) != 0) return {};
    char resolu[PATH_MAX] = {};
    return realpath(chemin, resolu) ? resolu : "";
}

TEST(SystemeMac, ProcessusEtCheminsExecutables) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    const std::vector<int32_t> pids = mac->listerPids();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end()) << "this process is not listed";
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getppid()), pids.end()) << "its parent is not listed";
    EXPECT_NE(std::find(pids.begin(), pids.end(), 1), pids.end()) << "launchd is not listed";

    const std::string moi = cetExecutable();
    ASSERT_FALSE(moi.empty());
    const auto chemin = mac->cheminExecutable(::getpid());
    ASSERT_TRUE(chemin);
    EXPECT_EQ(*chemin, moi);
    EXPECT_EQ(mac->resoudreLiens(*chemin), moi);
    // Past the highest process id the kernel gives (99999): no process, no path.
    EXPECT_FALSE(mac->cheminExecutable(2147483647));
    EXPECT_FALSE(mac->cheminExecutable(-1));
}

// Applications of the system volume, present on every macOS from 11 on.
TEST(SystemeMac, BundlesDApplicationsDuSysteme) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    const struct {
        const char* bundle;
        const char* identifiant;
        const char* executable;
    } cas[] = {
        {"/System/Library/CoreServices/Finder.app", "com.apple.finder",
         "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"},
        {"/System/Applications/Calculator.app", "com.apple.calculator",
         "/System/Applications/Calculator.app/Contents/MacOS/Calculator"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.bundle);
        EXPECT_EQ(mac->identifiantDeBundle(c.bundle), c.identifiant);
        EXPECT_EQ(mac->executableDeBundle(c.bundle), c.executable);
        EXPECT_EQ(mac->resoudreLiens(c.executable), c.executable);
    }
    // A folder that is no bundle, and a path to nothing.
    for (const char* chemin : {"/usr/bin", "/nexiste/pas.app"}) {
        SCOPED_TRACE(chemin);
        EXPECT_FALSE(mac->identifiantDeBundle(chemin));
        EXPECT_FALSE(mac->executableDeBundle(chemin));
    }
}

// The keys every window dictionary holds, by the names tarmilo reads them under.
const char* const CLES_REQUISES[] = {"kCGWindowOwnerPID", "kCGWindowNumber", "kCGWindowLayer", "kCGWindowBounds",
                                     "kCGWindowAlpha"};

// The window server's list as the backend reads it: every window a dictionary with its owner,
// number, layer, opacity and bounds as a rectangle, the bounds those of the system's own
// dictionary.
TEST(SystemeMac, ListeDesFenetresEtSesBornes) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    const ListeFenetres liste = mac->copierListeFenetres();
    ASSERT_TRUE(liste) << "no window list: no window server session for this user";
    ASSERT_FALSE(liste->empty()) << "no window on screen (the menu bar is one)";
    for (const auto& fenetre : *liste) {
        ASSERT_TRUE(fenetre) << "a window that is no dictionary with string keys";
        std::map<std::string, Valeur> membres;
        for (const EntreeFenetre& e : *fenetre) membres.emplace(e.cle, e.valeur);
        for (const char* cle : CLES_REQUISES) ASSERT_TRUE(membres.count(cle)) << cle;
        const auto* pid = membres["kCGWindowOwnerPID"].si<Nombre>();
        ASSERT_TRUE(pid);
        EXPECT_GT(pid->valeur, 0);
        ASSERT_TRUE(membres["kCGWindowNumber"].si<Nombre>());
        ASSERT_TRUE(membres["kCGWindowLayer"].si<Nombre>());
        const auto* alpha = membres["kCGWindowAlpha"].si<Nombre>();
        ASSERT_TRUE(alpha);
        EXPECT_TRUE(alpha->valeur >= 0 && alpha->valeur <= 1) << alpha->valeur;
        const auto* bornes = membres["kCGWindowBounds"].si<Rect>();
        ASSERT_TRUE(bornes) << enTexte(membres["kCGWindowBounds"]);
        EXPECT_GE(bornes->largeur, 0);
        EXPECT_GE(bornes->hauteur, 0);
    }

    // One dictionary of the system's list, read by the backend and by hand.
    RefCF<CFArrayRef> brute(CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID));
    ASSERT_TRUE(brute && CFArrayGetCount(brute.get()) > 0);
    const auto premiere = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(brute.get(), 0));
    const auto dictionnaire = static_cast<CFDictionaryRef>(CFDictionaryGetValue(premiere, kCGWindowBounds));
    ASSERT_TRUE(dictionnaire);
    double attendu[4] = {};
    const CFStringRef noms[] = {CFSTR("X"), CFSTR("Y"), CFSTR("Width"), CFSTR("Height")};
    for (int i = 0; i < 4; ++i) {
        const auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionnaire, noms[i]));
        ASSERT_TRUE(n && CFNumberGetValue(n, kCFNumberDoubleType, &attendu[i])) << i;
    }
    const auto lue = macos::fenetreDeCF(premiere);
    ASSERT_TRUE(lue);
    auto entree =
        std::find_if(lue->begin(), lue->end(), [](const EntreeFenetre& e) { return e.cle == "kCGWindowBounds"; });
    ASSERT_NE(entree, lue->end());
    EXPECT_EQ(enTexte(entree->valeur), "rect " + nombreEnTexte(attendu[0]) + " " + nombreEnTexte(attendu[1]) + " " +
                                           nombreEnTexte(attendu[2]) + " " + nombreEnTexte(attendu[3]));
}

double secondesCPU() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(r.ru_utime) + s(r.ru_stime);
}

// With no application followed the run loop has nothing to wait for: the wait still lasts
// until its deadline, never less, asleep (a loop that spun would use a whole core), and its
// clock follows the wall clock on Apple silicon's timebase as on Intel's.
TEST(SystemeMac, AttenteSansObservateurJusquASonEcheance) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    constexpr double ATTENTE = 1.5;
    const double cpu = secondesCPU();
    const auto debutMur = std::chrono::steady_clock::now();
    const double debut = mac->monotone();
    const Annonce annonce = mac->attendreAnnonce(debut + ATTENTE);
    const double fin = mac->monotone();
    const double mur = std::chrono::duration<double>(std::chrono::steady_clock::now() - debutMur).count();
    const double utilise = secondesCPU() - cpu;

    EXPECT_EQ(annonce, Annonce::aucune);
    EXPECT_GE(fin, debut + ATTENTE) << "the wait ended before its deadline";
    EXPECT_LT(fin - debut, ATTENTE + 1.0) << "the wait overslept its deadline by a second";
    EXPECT_NEAR(fin - debut, mur, 0.05) << "the Mach clock's seconds are not the wall clock's";
    EXPECT_LT(utilise, 0.2 * mur) << "the wait used " << utilise << " s of CPU in " << mur << " s";

    // A deadline already passed returns at once.
    const auto avant = std::chrono::steady_clock::now();
    EXPECT_EQ(mac->attendreAnnonce(mac->monotone() - 1), Annonce::aucune);
    EXPECT_LT(std::chrono::steady_clock::now() - avant, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace tarmilo::essai
