// The macOS backend's announcements over the stand-in: which notifications it hears from which
// elements and what each tells, what it lets go when the elements, the windows or the
// application listened to change, how it takes a registration refused, and its clock. Each test
// ends with every object released once.
#include "avec_standin.h"
#include "platform/macos/plateforme_macos.h"

namespace tarmilo {
namespace {

class AnnoncesMacos : public DeuxApplications {
protected:
    void SetUp() override {
        DeuxApplications::SetUp();
        mac = creerPlateformeNative();
    }
    void TearDown() override {
        mac.reset();
        DeuxApplications::TearDown();
    }

    // The backend's element for a simulated one.
    static Element versMac(const Element& e) {
        if (!e) return e;
        AXUIElementRef ref = standin::creerElementAX(e);
        Element m = macos::elementDeAX(ref);
        CFRelease(ref);
        return m;
    }
    // Gives whether the backend says it listens to everything.
    bool ecouter(const Element& application, const std::vector<Element>& elements, bool fenetres = false) {
        Ecoute e{versMac(application), {}, fenetres};
        for (const Element& x : elements) e.elements.push_back(versMac(x));
        return mac->ecouterAnnonces(e);
    }
    // What the backend tells of `notification` sent by `e` 0.1 s later, waiting 0.5 s at most:
    // the wait ends when it comes, or at its deadline.
    Annonce entendre(const Element& e, const std::string& notification) {
        const double debut = bureau.monotone(), echeance = debut + 0.5;
        bureau.annoncer(e, notification, 0.1);
        const Annonce annonce = mac->attendreAnnonce(echeance);
        if (annonce == Annonce::aucune) {
            EXPECT_GE(bureau.monotone(), echeance) << notification;
            EXPECT_LT(bureau.monotone(), echeance + 1e-9) << notification;
        } else {
            EXPECT_NEAR(bureau.monotone(), debut + 0.1, 1e-9) << notification;
        }
        return annonce;
    }
    const Element& nomme(const std::string& nom) const {
        return nom == "app" ? app : nom == "fenetre" ? fenetre : nom == "web" ? web : autreWeb;
    }

    std::unique_ptr<Plateforme> mac;
};

// Listening to the application and its web area: what each notification of each element tells,
// the same as the simulated desktop's reading of it.
TEST_F(AnnoncesMacos, ChaqueNotificationSelonSonElement) {
    struct Cas {
        const char* element;
        const char* notification;
        bool fenetres;
        Annonce attendue;
    };
    const Cas cas[] = {
        {"web", "AXTitleChanged", false, Annonce::changement},
        {"web", "AXValueChanged", false, Annonce::changement},
        {"web", "AXMoved", false, Annonce::changement},
        {"web", "AXResized", false, Annonce::changement},
        {"web", "AXUIElementDestroyed", false, Annonce::arbre},
        {"fenetre", "AXLoadComplete", false, Annonce::arbre},  // from any element of the application
        {"fenetre", "AXCreated", false, Annonce::arbre},
        {"app", "AXFocusedWindowChanged", false, Annonce::changement},
        {"app", "AXApplicationActivated", false, Annonce::changement},
        {"app", "AXApplicationDeactivated", false, Annonce::changement},
        {"fenetre", "AXTitleChanged", false, Annonce::changement},    // a browser names its window after the page
        {"fenetre", "AXValueChanged", false, Annonce::aucune},        // not listened to
        {"fenetre", "AXUIElementDestroyed", false, Annonce::aucune},  // asked of the elements listened to only
        {"fenetre", "AXWindowMoved", false, Annonce::aucune},         // the windows not listened to
        {"fenetre", "AXWindowMoved", true, Annonce::changement},
        {"fenetre", "AXWindowResized", true, Annonce::changement},
        {"web", "AXSelectedTextChanged", false, Annonce::aucune},  // tells the tick nothing
        {"autreWeb", "AXTitleChanged", false, Annonce::aucune},    // another application
    };
    for (const Cas& c : cas) {
        mac = creerPlateformeNative();
        ecouter(app, {web}, c.fenetres);
        const Annonce entendue = entendre(nomme(c.element), c.notification);
        EXPECT_EQ(entendue, c.attendue) << c.element << " " << c.notification;
        if (entendue != Annonce::aucune) {
            EXPECT_EQ(entendue, BureauSimule::genreDe(c.notification)) << c.notification;
        }
    }
}

// An element, or the windows, no longer listened to are no longer heard, while what is asked
// of the application stays; an element that ended is let go without a fault.
TEST_F(AnnoncesMacos, CeQuiNEstPlusEcouteNEstPlusEntendu) {
    ecouter(app, {web}, true);
    EXPECT_EQ(entendre(web, "AXValueChanged"), Annonce::changement);
    ecouter(app, {}, false);
    EXPECT_EQ(entendre(web, "AXValueChanged"), Annonce::aucune);
    EXPECT_EQ(entendre(fenetre, "AXWindowMoved"), Annonce::aucune);
    EXPECT_EQ(entendre(fenetre, "AXLoadComplete"), Annonce::arbre);

    ecouter(app, {web}, false);
    bureau.annoncer(web, "AXUIElementDestroyed", 0.1, [&] { bureau.detruire(web); });
    EXPECT_EQ(mac->attendreAnnonce(bureau.monotone() + 0.5), Annonce::arbre);
    ecouter(app, {}, false);
    EXPECT_EQ(entendre(fenetre, "AXCreated"), Annonce::arbre);
}

// Another application followed: the observer of the first goes, with all it holds, and only the
// new one is heard; none followed: nothing is held, and a wait sleeps until its deadline.
TEST_F(AnnoncesMacos, UneAutreApplicationRemplaceLObservateur) {
    ecouter(app, {web});
    const long avecLaPremiere = standin::objetsVivants();
    ecouter(autre, {autreWeb});
    EXPECT_EQ(standin::objetsVivants(), avecLaPremiere) << "one observer and its registrations, not two";
    EXPECT_EQ(entendre(web, "AXTitleChanged"), Annonce::aucune);
    EXPECT_EQ(entendre(autreWeb, "AXTitleChanged"), Annonce::changement);

    ecouter(nullptr, {});
    EXPECT_EQ(standin::objetsVivants(), 0);
    EXPECT_EQ(entendre(autreWeb, "AXTitleChanged"), Annonce::aucune);
}

// A registration the application could not answer (messaging failed) is told as refused for now
// and asked again at the next call, with those after it; any other refusal is final, the
// element's other notifications heard all the same.
TEST_F(AnnoncesMacos, UneInscriptionRefuseeNEstRedemandeeQueSiLeMessageAEchoue) {
    struct Cas {
        AXError code;
        bool redemandee;
    };
    const Cas cas[] = {
        {kAXErrorCannotComplete, true},
        {kAXErrorNotificationUnsupported, false},
        {kAXErrorNotificationAlreadyRegistered, false},
        {kAXErrorInvalidUIElement, false},
    };
    for (const Cas& c : cas) {
        mac = creerPlateformeNative();
        standin::refuserInscription(web, "AXValueChanged", c.code);
        EXPECT_EQ(ecouter(app, {web}), !c.redemandee) << c.code << ": a registration to ask again is told";
        EXPECT_EQ(entendre(web, "AXMoved"), c.redemandee ? Annonce::aucune : Annonce::changement) << c.code;
        EXPECT_EQ(entendre(web, "AXValueChanged"), Annonce::aucune) << c.code;
        standin::refuserInscription(web, "AXValueChanged", kAXErrorSuccess);
        EXPECT_TRUE(ecouter(app, {web, fenetre})) << c.code;
        EXPECT_EQ(entendre(web, "AXValueChanged"), c.redemandee ? Annonce::changement : Annonce::aucune) << c.code;
        EXPECT_EQ(entendre(web, "AXMoved"), Annonce::changement) << c.code;
    }
}

// An application that does not answer makes each message wait out the timeout: a call that
// meets one asks it nothing more, registering or removing, and the next call asks the rest.
TEST_F(AnnoncesMacos, UneApplicationQuiNeRepondPasCouteUnDelaiParAppel) {
    constexpr float DELAI = 0.2f;
    ASSERT_EQ(mac->fixerDelaiMessages(mac->creerElementSysteme(), DELAI), kAXErrorSuccess);
    auto duree = [&](auto&& appel) {
        const double debut = bureau.monotone();
        appel();
        return bureau.monotone() - debut;
    };

    ASSERT_TRUE(ecouter(app, {}));
    bureau.figer(PID, true);
    EXPECT_DOUBLE_EQ(duree([&] { EXPECT_FALSE(ecouter(app, {web, fenetre}, true)); }), DELAI);
    EXPECT_DOUBLE_EQ(duree([&] { EXPECT_FALSE(ecouter(app, {web, fenetre}, true)); }), DELAI);
    bureau.figer(PID, false);
    EXPECT_EQ(duree([&] { EXPECT_TRUE(ecouter(app, {web, fenetre}, true)); }), 0);
    EXPECT_EQ(entendre(web, "AXValueChanged"), Annonce::changement);
    EXPECT_EQ(entendre(fenetre, "AXWindowMoved"), Annonce::changement);

    bureau.figer(PID, true);
    EXPECT_DOUBLE_EQ(duree([&] { EXPECT_FALSE(ecouter(app, {}, false)); }), DELAI);
    bureau.figer(PID, false);
    EXPECT_TRUE(ecouter(app, {}, false));
    EXPECT_EQ(entendre(web, "AXValueChanged"), Annonce::aucune);
    EXPECT_EQ(entendre(fenetre, "AXWindowMoved"), Annonce::aucune);
    EXPECT_EQ(entendre(fenetre, "AXCreated"), Annonce::arbre);
}

// The backend's monotonic clock is the Mach clock through its timebase: it follows the
// desktop's, never ahead of it.
TEST_F(AnnoncesMacos, HorlogeMonotoneSelonLaBaseDeTemps) {
    const double t0 = bureau.monotone();
    EXPECT_LE(mac->monotone(), t0);
    EXPECT_GT(mac->monotone(), t0 - 1e-9);
    bureau.avancer(0.25);
    EXPECT_NEAR(mac->monotone() - t0, 0.25, 1e-9);
}

}  // namespace
}  // namespace tarmilo
