// A recording replayed by the simulated bus: each scene answers with its outcomes, else with those
// of the latest earlier scene; a call no scene recorded is counted; the scene's events are
// delivered for the followed trees as the real bus does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sur_bus_simule.h"

namespace tarmilo::linux_ {
namespace {

const std::string FAIT_MAIN = std::string(ENREGISTREMENTS) + "/fait-main.json";
constexpr const char* APP = ":1.42";
constexpr const char* ELEMENT = "/org/a11y/atspi/accessible/1";

Appel getAll() {
    return {APP, RACINE, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", I_ACCESSIBLE), "(a{sv})"};
}
Appel enfants() { return {APP, RACINE, I_ACCESSIBLE, "GetChildren", nullptr, "(a(so))"}; }

std::string nomDe(const Reponse& r) {
    const char* n = r.corps.enfant(0).entree("Name").chaine();
    return n ? n : "?";
}

TEST(Rejeu, ChaqueSceneRepondCeQuElleAEnregistre) {
    BusSimule bus(lireEnregistrement(FAIT_MAIN));
    EXPECT_EQ(bus.nomUnique(), ":1.7");
    EXPECT_EQ(bus.scene(), 0u);
    std::vector<Appel> appels;
    appels.push_back(getAll());
    appels.push_back(enfants());
    appels.push_back({APP, ELEMENT, I_ACCESSIBLE, "GetRole", nullptr, "(u)"});
    appels.push_back({APP, ELEMENT, I_COMPOSANT, "GetExtents", g_variant_new("(u)", 0u), "((iiii))"});
    appels.push_back({APP, ELEMENT, I_ACCESSIBLE, "GetState", nullptr, "(au)"});
    std::vector<Reponse> r = bus.appeler(std::move(appels), 1);
    EXPECT_EQ(nomDe(r[0]), "Demo");
    EXPECT_EQ(r[1].code, kAXErrorSuccess);
    EXPECT_EQ(r[2].code, kAXErrorInvalidUIElement);
    EXPECT_EQ(r[3].code, kAXErrorAttributeUnsupported);
    EXPECT_EQ(r[4].code, kAXErrorCannotComplete);
    EXPECT_EQ(bus.nonEnregistres(), 0u);

    ASSERT_TRUE(bus.sceneSuivante());
    EXPECT_EQ(nomDe(bus.appelerUn(getAll(), 1)), "Demo 2");
    EXPECT_EQ(bus.appelerUn(enfants(), 1).code, kAXErrorSuccess);  // from the scene before
    EXPECT_EQ(bus.nonEnregistres(), 0u);
    EXPECT_FALSE(bus.sceneSuivante());
    EXPECT_EQ(bus.scene(), 1u);
}

// A call no scene recorded answers UnknownMethod (unsupported) and is counted: a recording can
// never silently stop covering what the parts ask. Another argument is another call.
TEST(Rejeu, AppelNonEnregistreCompte) {
    BusSimule bus(lireEnregistrement(FAIT_MAIN));
    EXPECT_EQ(bus.appelerUn({APP, RACINE, I_ACCESSIBLE, "GetRole", nullptr, "(u)"}, 1).code,
              kAXErrorAttributeUnsupported);
    EXPECT_EQ(bus.appelerUn({APP, RACINE, "org.freedesktop.DBus.Properties", "GetAll",
                             g_variant_new("(s)", I_APPLICATION), "(a{sv})"},
                            1)
                  .code,
              kAXErrorAttributeUnsupported);
    EXPECT_EQ(bus.nonEnregistres(), 2u);
    ASSERT_EQ(bus.appelsNonEnregistres().size(), 2u);
    EXPECT_EQ(bus.appelsNonEnregistres()[1].arguments, "('org.a11y.atspi.Application',)");
}

// A scene's events are delivered for the trees followed, those of the announcements' kinds only
// while they are followed; the next scene's come when it begins.
TEST(Rejeu, EvenementsDeLaScene) {
    struct Cas {
        std::set<std::string> suivis;
        bool annonces;
        std::vector<Sorte> attendus;
    };
    const Cas cas[] = {
        {{}, false, {}},
        {{":1.43"}, true, {}},
        {{APP}, false, {Sorte::enfants}},
        {{APP}, true, {Sorte::enfants, Sorte::etat}},
    };
    for (const Cas& c : cas) {
        BusSimule bus(lireEnregistrement(FAIT_MAIN));
        std::vector<Sorte> recues;
        bus.suivreArbres(c.suivis, c.annonces, [&](const Changement& ch) { recues.push_back(ch.sorte); });
        bus.vidanger();
        EXPECT_EQ(recues, c.attendus);
        recues.clear();
        bus.vidanger();
        EXPECT_TRUE(recues.empty());
        bus.sceneSuivante();
        bus.vidanger();
        EXPECT_EQ(recues, c.suivis.count(APP) ? std::vector<Sorte>{Sorte::nom} : std::vector<Sorte>{});
    }
}

// --- The backend over a replay ----------------------------------------------------------------

// The recording of a described desktop, as its bus kept it while the backend made two passes (an
// element renamed between them), written and read back.
Enregistrement enregistrementDecrit() {
    auto possede = std::make_unique<BusSimule>();
    BusSimule& bus = *possede;
    PlateformeLinux linux_{std::move(possede)};
    installerPlateforme(&linux_);
    const Objet app =
        bus.ajouterApplication(application(APP, PID, "Chromium"), element(ATSPI_ROLE_APPLICATION, "Chromium"));
    const Objet fenetre = bus.ajouter(app, element(ATSPI_ROLE_FRAME, "Fenêtre"));
    const Objet groupe = bus.ajouter(fenetre, element(ATSPI_ROLE_PANEL, "groupe"));
    bus.ajouter(groupe, document("Page", "https://exemple.org/page"));
    const Element e = plateforme().creerElementApplication(PID);
    passeComplete(e);
    bus.commencerScene("renomme");
    bus.renommer(groupe, "renommé");
    passeComplete(e);
    installerPlateforme(nullptr);
    const std::string chemin = testing::TempDir() + "bureau-decrit.json";
    ecrireEnregistrement(bus.enregistre(), chemin);
    return lireEnregistrement(chemin);
}

class RejeuDuBureau_ : public SurBusSimule {
protected:
    RejeuDuBureau_() : SurBusSimule(std::make_unique<BusSimule>(enregistrementDecrit())) {}
};

// Replayed, the recording answers every call the backend makes, and the passes find what they
// found on the desktop: its events delivered scene by scene keep the mirror as they did.
TEST_F(RejeuDuBureau_, LesPassesRetrouventLeBureau) {
    const Element app = plateforme().creerElementApplication(PID);
    const Passe premiere = passeComplete(app);
    EXPECT_EQ(libelles(premiere), (std::vector<std::string>{"Fenêtre", "groupe"}));
    EXPECT_EQ(premiere.zones.size(), 1u);
    ASSERT_TRUE(bus.sceneSuivante());
    const Passe seconde = passeComplete(app);
    EXPECT_EQ(libelles(seconde), (std::vector<std::string>{"Fenêtre", "renommé"}));
    EXPECT_EQ(seconde.zones.size(), 1u);
    EXPECT_EQ(bus.nonEnregistres(), 0u) << (bus.appelsNonEnregistres().empty() ? ""
                                                                               : bus.appelsNonEnregistres()[0].methode);
}

}  // namespace
}  // namespace tarmilo::linux_
