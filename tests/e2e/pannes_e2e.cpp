// Faults of the desktop under a running tarmilo, each test in a headless desktop of its own (see
// tests/CMakeLists.txt): the accessibility registry killed (the bus starts it again); the
// registry frozen, then continued; the accessibility bus started again; the watched application replaced
// by a new instance; the X server ended under a followed panel, then started again. In each,
// tarmilo goes on within its time-outs (its lines keep coming), says what changed ("etat",
// "absent", "panneau", "zones"), writes only valid lines, and watches again once the service
// is back.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/demo_e2e.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;

// Trust is asked every 2 s, each time for at most about a second.
constexpr Duree BASCULE = 15s;
// A service back: applications register again and a pass runs.
constexpr Duree RETOUR = 30s;
// Long enough for two slow checks and many ticks.
constexpr Duree SILENCE = 4s;
// For the tests to stop a service of the session and see it gone.
constexpr Duree FIN_SERVICE = 10s;

using Condition = std::function<bool(const json&)>;

Condition deType(std::string type) {
    return [type](const json& l) { return l.value("type", "") == type; };
}

Condition etat(bool confiance) {
    return [confiance](const json& l) {
        return l.value("type", "") == "etat" && l.value("confiance", !confiance) == confiance;
    };
}

// Whether line `l` names process `pid` (a panel line names none while the panel is absent).
bool dePid(const json& l, pid_t pid) {
    auto p = l.find("pid");
    return p != l.end() && p->is_number_integer() && p->get<pid_t>() == pid;
}

Condition panneauAbsent() {
    return [](const json& l) { return l.value("type", "") == "panneau" && !l.value("present", true); };
}

Condition panneauDe(pid_t pid) {
    return
        [pid](const json& l) { return l.value("type", "") == "panneau" && l.value("present", false) && dePid(l, pid); };
}

// Reads lines until each condition was met by one of them, in any order; the lines read go to
// `lues`. False at the deadline.
bool attendreChacune(Processus& t, const std::vector<Condition>& conditions, Duree delai,
                     std::vector<json>* lues = nullptr) {
    std::vector<json> tout;
    std::vector<bool> vues(conditions.size(), false);
    auto derniere = t.attendre(
        [&](const json& l) {
            tout.push_back(l);
            for (size_t i = 0; i < conditions.size(); ++i) vues[i] = vues[i] || conditions[i](l);
            return std::all_of(vues.begin(), vues.end(), [](bool v) { return v; });
        },
        delai);
    EXPECT_TRUE(derniere) << "lines read: " << json(tout).dump() << "; unread: " << t.sortieRestante();
    if (lues) *lues = std::move(tout);
    return derniere.has_value();
}

// Nothing written for `duree`.
void rienPendant(Processus& t, Duree duree, const char* quand) {
    auto ligne = t.lireJson(duree);
    EXPECT_FALSE(ligne) << "a line " << quand << ": " << ligne->dump();
}

// Ends tarmilo through its standard input: it is still running and ends with status 0.
void finir(Processus& t) {
    t.fermerEntree();
    auto fin = t.attendreFin(5s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
}

// The process that owns the well-known name `nom` on a bus (`bus` as dbus-send takes it:
// --session, or --bus=ADDRESS); none when nobody does. The services are asked for by name: the
// bus may have started one on demand.
std::optional<pid_t> proprietaire(const std::string& bus, const std::string& nom) {
    Processus demande("/usr/bin/dbus-send",
                      {bus, "--print-reply=literal", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + nom});
    const bool repondu = demande.attendreFin(5s) == kSortie0;
    std::istringstream reponse(demande.sortieRestante());  // "uint32 PID"
    std::string type;
    pid_t pid = 0;
    if (repondu && reponse >> type >> pid && type == "uint32") return pid;
    return std::nullopt;
}

std::optional<pid_t> registreDeLaSession() {
    const char* adresse = std::getenv("AT_SPI_BUS_ADDRESS");
    return proprietaire(std::string("--bus=") + (adresse ? adresse : ""), "org.a11y.atspi.Registry");
}

std::optional<pid_t> lanceurDeLaSession() { return proprietaire("--session", "org.a11y.Bus"); }

// Waits until process `pid` is gone (reaped by its parent).
bool fini(pid_t pid) {
    const auto limite = std::chrono::steady_clock::now() + FIN_SERVICE;
    while (::kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A process continued whatever happens to the test.
struct Reprise {
    pid_t pid;
    ~Reprise() { ::kill(pid, SIGCONT); }
};

class Pannes : public Demo {
protected:
    // A "zones" line of process `pid` showing one of the demo's pages, other than `sauf`.
    Condition zonesDe(pid_t pid, const std::string& sauf = "") const {
        std::vector<std::string> pages{page("accueil.html"), page("catalogue.html"), page("contact.html")};
        std::erase(pages, sauf);
        return [pid, pages](const json& l) {
            return dePid(l, pid) && std::any_of(pages.begin(), pages.end(),
                                                [&](const std::string& p) { return zoneDe(l, p).has_value(); });
        };
    }
    // The address of the zone a "zones" line shows.
    static std::string adresse(const json& ligne) { return ligne.at("zones").at(0).value("url", ""); }
    // The first "zones" line that meets `condition`.
    static json attendreZones(Processus& t, const Condition& condition, Duree delai,
                              std::vector<json>* lues = nullptr) {
        std::vector<json> sautees;
        auto ligne = t.attendre(condition, delai, &sautees);
        EXPECT_TRUE(ligne) << "no such zones line after " << json(sautees).dump() << "; unread: " << t.sortieRestante();
        if (lues) *lues = std::move(sautees);
        return ligne.value_or(json::object());
    }
    std::filesystem::path journal(const char* nom) const { return dossier_.chemin() / nom; }
};

// The registry is a service of the accessibility bus: tarmilo's next trust check asks the bus
// for it, which starts a new one; the application registers with it and watching goes on.
TEST_F(Pannes, RegistreTueRedemarreParLeBus) {
    Programme app = demo({"--periode-ms", "2500"});
    Processus t = tarmilo();
    ASSERT_FALSE(attendreZones(t, zonesDe(app.pid()), ARRIVEE_ZONE).empty());
    const auto ancien = registreDeLaSession();
    ASSERT_TRUE(ancien) << "no registry on the accessibility bus";
    ASSERT_EQ(::kill(*ancien, SIGKILL), 0);
    ASSERT_TRUE(fini(*ancien));
    std::optional<pid_t> nouveau;
    const auto limite = std::chrono::steady_clock::now() + BASCULE;
    while (!(nouveau = registreDeLaSession()) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(nouveau) << "no registry started again";

    // The pages the demo moves on to are reported, and trust, if it was lost meanwhile, is back.
    std::vector<json> lues, suite;
    json zones = attendreZones(t, zonesDe(app.pid()), RETOUR, &lues);
    ASSERT_FALSE(zones.empty());
    ASSERT_FALSE(attendreZones(t, zonesDe(app.pid(), adresse(zones)), RETOUR, &suite).empty());
    lues.insert(lues.end(), suite.begin(), suite.end());
    auto derniereEtat = std::find_if(lues.rbegin(), lues.rend(), deType("etat"));
    if (derniereEtat != lues.rend()) {
        EXPECT_TRUE(etat(true)(*derniereEtat)) << derniereEtat->dump();
    }
    finir(t);
}

TEST_F(Pannes, RegistreGelePuisRepris) {
    Programme app = demo({"--periode-ms", "2500"});
    Processus t = tarmilo({"--suivre-panneau"});
    ASSERT_TRUE(attendreChacune(t, {zonesDe(app.pid()), panneauDe(app.pid())}, ARRIVEE_ZONE));
    const auto pid = registreDeLaSession();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    Reprise reprise{*pid};
    // The registry's answer does not come in time: trust is lost and the panel reported absent,
    // once; the ticks go on meanwhile, each request bounded.
    ASSERT_TRUE(attendreChacune(t, {etat(false), panneauAbsent()}, BASCULE));
    rienPendant(t, SILENCE, "while the registry is frozen");

    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    ASSERT_TRUE(attendreChacune(t, {etat(true), zonesDe(app.pid()), panneauDe(app.pid())}, RETOUR));
    finir(t);
}

// A new accessibility bus: tarmilo's AT_SPI_BUS_ADDRESS names the old one, and it finds the new
// one through the session bus. The applications connected to the old bus do not move to the new
// one (GTK's bridge keeps its connection, then has none): once started again, they are reported.
TEST_F(Pannes, BusAccessibiliteRelance) {
    Processus t = tarmilo();
    std::optional<Programme> lanceur, nouveauRegistre;
    {
        Programme ancienne = demo({"--periode-ms", "2500"});
        ASSERT_FALSE(attendreZones(t, zonesDe(ancienne.pid()), ARRIVEE_ZONE).empty());
        // The launcher stops the bus it started; the registry has nothing left to serve.
        const auto ancienLanceur = lanceurDeLaSession(), ancienRegistre = registreDeLaSession();
        ASSERT_TRUE(ancienLanceur && ancienRegistre);
        ASSERT_EQ(::kill(*ancienLanceur, SIGTERM), 0);
        ASSERT_EQ(::kill(*ancienRegistre, SIGTERM), 0);
        ASSERT_TRUE(attendreChacune(t, {etat(false)}, BASCULE));
        // Not watching: no zones line. The zone reading that met the closed bus may say so once.
        std::vector<json> lues;
        EXPECT_FALSE(t.attendre(deType("zones"), SILENCE, &lues)) << "a zones line without a bus";
        for (const json& l : lues) EXPECT_EQ(l.value("type", ""), "erreur") << l.dump();

        ASSERT_TRUE(fini(*ancienLanceur));
        lanceur.emplace("/usr/libexec/at-spi-bus-launcher",
                        std::vector<std::string>{"--launch-immediately", "--a11y=1"}, journal("lanceur.log"));
        const std::string adresse = adresseBusAccessibilite(Environnement::courant());
        ASSERT_FALSE(adresse.empty()) << "the new accessibility bus did not start";
        // What the session tells the programs it starts from now on.
        ASSERT_EQ(::setenv("AT_SPI_BUS_ADDRESS", adresse.c_str(), 1), 0);
        nouveauRegistre.emplace("/usr/libexec/at-spi2-registryd", std::vector<std::string>{"--use-gnome-session=false"},
                                journal("registre.log"));
        ASSERT_TRUE(attendreChacune(t, {etat(true)}, RETOUR));
    }
    Programme nouvelle = demo({"--periode-ms", "2500"});
    ASSERT_FALSE(attendreZones(t, zonesDe(nouvelle.pid()), RETOUR).empty());
    finir(t);
}

// The followed process ends and a new instance starts: the new one is followed, and its zones
// are reported although they are the same as the old one's.
TEST_F(Pannes, ApplicationRelanceeSuivieSousSonNouveauPid) {
    Processus t = tarmilo();
    json avant;
    {
        Programme ancienne = demo({"--sans-navigation"});
        avant = attendreZones(t, zonesDe(ancienne.pid()), ARRIVEE_ZONE);
        ASSERT_FALSE(avant.empty());
    }
    Programme nouvelle = demo({"--sans-navigation"});
    json apres = attendreZones(t, zonesDe(nouvelle.pid()), RETOUR);
    ASSERT_FALSE(apres.empty());
    EXPECT_EQ(apres["zones"], avant["zones"]);
    finir(t);
}

// A new instance started while the old one runs does not take over; when the old one ends, the
// new one is adopted at once, without an "absent" line in between.
TEST_F(Pannes, NouvelleInstanceAdopteeQuandLAncienneFinit) {
    Processus t = tarmilo();
    std::optional<Programme> nouvelle;
    json avant;
    {
        Programme ancienne = demo({"--sans-navigation"});
        avant = attendreZones(t, zonesDe(ancienne.pid()), ARRIVEE_ZONE);
        ASSERT_FALSE(avant.empty());
        nouvelle.emplace(executable_, std::vector<std::string>{"--sans-navigation"}, journal("nouvelle.log"));
        std::vector<json> lues;
        EXPECT_FALSE(t.attendre(zonesDe(nouvelle->pid()), SILENCE + SILENCE, &lues)) << "the new instance took over";
    }
    std::vector<json> lues;
    json apres = attendreZones(t, zonesDe(nouvelle->pid()), RETOUR, &lues);
    ASSERT_FALSE(apres.empty());
    EXPECT_EQ(apres["zones"], avant["zones"]);
    for (const json& l : lues) EXPECT_NE(l.value("type", ""), "absent") << "another instance was running";
    finir(t);
}

// Whether an X server answers at DISPLAY, tried for up to 10 s.
bool affichageDisponible() {
    for (int essai = 0; essai < 100; ++essai) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (ok) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The lock file of this session's display (/tmp/.X<n>-lock), which an X server takes for it.
std::string verrouDeLAffichage() {
    const std::string affichage = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string numero = affichage.substr(affichage.find(':') + 1);
    return "/tmp/.X" + numero.substr(0, numero.find('.')) + "-lock";
}

// Keeps this session's display number from the X servers other tests start meanwhile: a dead
// server's lock names a process gone, which a new server (one looking for the lowest free number)
// takes over; while the lock names this live test, none does.
void garderLAffichage() {
    std::ofstream verrou(verrouDeLAffichage(), std::ios::trunc);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    verrou << pid;
}

// The X server ends under a followed panel. The demo ends with its display, and so does the
// registry (both speak to X through Xlib, whose I/O error handler ends the process); tarmilo
// speaks to X through xcb, whose requests fail instead: it goes on, reports the application
// absent and the panel absent. A new X server and a new instance of the demo: the panel and the
// zones are reported again (the accessibility bus starts a registry when the demo asks for one).
TEST_F(Pannes, ServeurXArretePuisRelanceSousLePanneau) {
    Processus t = tarmilo({"--suivre-panneau"});
    std::optional<pid_t> serveur;
    {
        Programme ancienne = demo({"--sans-navigation"});
        ASSERT_TRUE(attendreChacune(t, {zonesDe(ancienne.pid()), panneauDe(ancienne.pid())}, ARRIVEE_ZONE));
        serveur = processusDeLaSession("Xvfb");
        ASSERT_TRUE(serveur) << "no X server in this desktop session";
        ASSERT_EQ(::kill(*serveur, SIGKILL), 0);
        garderLAffichage();
        ASSERT_TRUE(attendreChacune(t, {deType("absent"), panneauAbsent()}, BASCULE));
        EXPECT_TRUE(t.encoreEnVieApres(2s));
    }
    // The new server takes the display's lock once the old one is gone.
    ASSERT_TRUE(fini(*serveur));
    std::filesystem::remove(verrouDeLAffichage());
    Programme x("/usr/bin/Xvfb",
                {std::getenv("DISPLAY"), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                journal("xvfb.log"));
    ASSERT_TRUE(affichageDisponible()) << "the new X server did not start";
    Programme nouvelle = demo({"--sans-navigation"});
    ASSERT_TRUE(attendreChacune(t, {zonesDe(nouvelle.pid()), panneauDe(nouvelle.pid())}, RETOUR));
    finir(t);
}

}  // namespace
}  // namespace tarmilo::essai
