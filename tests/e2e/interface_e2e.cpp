// The session's accessibility switch (org.a11y.Status IsEnabled), which tarmilo switches on when
// it adopts the demo application: each way tarmilo ends switches it off again when tarmilo found
// it off, and leaves it on when it was on.
#include <signal.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/demo_e2e.h"

namespace tarmilo::essai {
namespace {

// The switch as this desktop's session bus holds it; none when it cannot be read.
std::optional<bool> accessibiliteActive() {
    Processus lecture("/usr/bin/dbus-send",
                      {"--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"},
                      Environnement::courant(), false);
    if (lecture.attendreFin(5s) != kSortie0) return std::nullopt;
    const std::string reponse = lecture.sortieRestante();  // "variant boolean true"
    if (reponse.find("boolean true") != std::string::npos) return true;
    if (reponse.find("boolean false") != std::string::npos) return false;
    return std::nullopt;
}

void fixerAccessibilite(bool active) {
    Processus ecriture(
        "/usr/bin/dbus-send",
        {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
         "string:org.a11y.Status", "string:IsEnabled", std::string("variant:boolean:") + (active ? "true" : "false")},
        Environnement::courant(), false);
    ASSERT_EQ(ecriture.attendreFin(5s), kSortie0);
    ASSERT_EQ(accessibiliteActive(), active);
}

bool ligneDeLInterfaceEnrichie(const nlohmann::json& l) {
    return l.value("type", "") == "info" && l.value("message", "").rfind("interface enrichie : ", 0) == 0;
}

class InterfaceEnrichie : public Demo {
protected:
    // The demo registers on the accessibility bus while the switch is on (as the session starts
    // it): a first tarmilo sees its zone. It stays registered once the switch is off.
    void attendreSurLeBus() {
        Processus t = tarmilo();
        attendreZone(t, page("accueil.html"));
    }
};

// Off before tarmilo starts: on while it follows the demo, off again however it ends.
TEST_F(InterfaceEnrichie, LInterrupteurDeLaSessionEstRenduEteint) {
    const struct {
        const char* nom;
        std::function<void(Processus&)> terminer;
    } facons[] = {
        {"fin de l'entrée", [](Processus& t) { t.fermerEntree(); }},
        {"SIGTERM", [](Processus& t) { t.signaler(SIGTERM); }},
        {"SIGINT", [](Processus& t) { t.signaler(SIGINT); }},
        {"SIGHUP", [](Processus& t) { t.signaler(SIGHUP); }},
        // The next line it writes (a page every second) meets a closed pipe.
        {"sortie fermée", [](Processus& t) { t.fermerSortie(); }},
    };
    Programme app = demo({"--periode-ms", "1000"});
    attendreSurLeBus();
    for (const auto& f : facons) {
        SCOPED_TRACE(f.nom);
        fixerAccessibilite(false);
        Processus t = tarmilo();
        auto info = t.attendre(ligneDeLInterfaceEnrichie, 15s);
        ASSERT_TRUE(info) << "unread: " << t.sortieRestante();
        EXPECT_EQ(accessibiliteActive(), true) << "switched on at the adoption: " << info->dump();
        f.terminer(t);
        const auto fin = t.attendreFin(10s);
        ASSERT_TRUE(fin);
        EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
        EXPECT_EQ(accessibiliteActive(), false);
    }
}

// On before tarmilo starts: still on after it ends.
TEST_F(InterfaceEnrichie, LInterrupteurDejaAllumeResteAllume) {
    Programme app = demo({"--sans-navigation"});
    attendreSurLeBus();
    fixerAccessibilite(true);
    Processus t = tarmilo();
    ASSERT_TRUE(t.attendre(ligneDeLInterfaceEnrichie, 15s)) << "unread: " << t.sortieRestante();
    t.signaler(SIGTERM);
    const auto fin = t.attendreFin(10s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
    EXPECT_EQ(accessibiliteActive(), true);
}

}  // namespace
}  // namespace tarmilo::essai
