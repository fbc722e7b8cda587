// The followed application's announcements over the simulated bus: what each event of its trees
// announces to the core's wait, by where it comes from, and the late answers of a busy
// application.
#include <functional>

#include "frame/constantes.h"
#include "sur_bus_simule.h"

namespace tarmilo::linux_ {
namespace {

using Annonces_ = SurBusSimule;

constexpr double ATTENTE = 0.2;  // seconds: the longest wait of these tests

Annonce attendre(double secondes = ATTENTE) { return plateforme().attendreAnnonce(horlogeMonotone() + secondes); }

// A window holding a panel that holds a document whose page holds a paragraph: the pass reaches
// the window, the panel and the document, not the paragraph (a pass does not enter a web area).
struct Arbre {
    Objet panneau, doc, paragraphe;
};

// Each change, by what it is and where: a document loaded anywhere is a new page; a change of the
// children, the showing state or the end of an element the pass reached may add or remove a zone;
// its new name may be a new title; inside a page, nothing.
TEST_F(Annonces_, CeQueChaqueEvenementAnnonce) {
    struct Cas {
        const char* nom;
        std::function<void(BusSimule&, const Arbre&)> changer;
        Annonce attendue;
    };
    const Cas cas[] = {
        {"document chargé", [](BusSimule& b, const Arbre& t) { b.chargerDocument(t.doc, "https://autre"); },
         Annonce::arbre},
        {"enfant ajouté", [](BusSimule& b, const Arbre& t) { b.ajouter(t.panneau, element(ATSPI_ROLE_LABEL)); },
         Annonce::arbre},
        {"caché", [](BusSimule& b, const Arbre& t) { b.montrer(t.panneau, false); }, Annonce::arbre},
        {"fini", [](BusSimule& b, const Arbre& t) { b.finir(t.panneau); }, Annonce::arbre},
        {"renommé", [](BusSimule& b, const Arbre& t) { b.renommer(t.panneau, "autre"); }, Annonce::changement},
        {"renommé dans la page", [](BusSimule& b, const Arbre& t) { b.renommer(t.paragraphe, "autre"); },
         Annonce::aucune},
        {"enfant ajouté dans la page",
         [](BusSimule& b, const Arbre& t) { b.ajouter(t.paragraphe, element(ATSPI_ROLE_LABEL)); }, Annonce::aucune},
    };
    int32_t pid = PID;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const Appli a = lancer("gtk", ":1." + std::to_string(pid - PID + 400), pid);
        ++pid;
        Arbre t;
        t.panneau = bus.ajouter(a.fenetre, element(ATSPI_ROLE_PANEL, "panneau"));
        t.doc = documentSous(t.panneau, "Page");
        t.paragraphe = bus.ajouter(t.doc, element(ATSPI_ROLE_PARAGRAPH));
        passe(a);
        ASSERT_TRUE(plateforme().ecouterAnnonces({a.element, {}, false}));
        EXPECT_EQ(attendre(0), Annonce::aucune);
        c.changer(bus, t);
        EXPECT_EQ(attendre(), c.attendue);
        plateforme().ecouterAnnonces({});
    }
}

// An element the tick reads (a known zone) announces its new name, wherever it lies.
TEST_F(Annonces_, ElementLuAnnonceSonNom) {
    const Appli a = lancer("Chromium");
    const Objet doc = documentSous(a.fenetre, "Page");
    const Objet paragraphe = bus.ajouter(doc, element(ATSPI_ROLE_PARAGRAPH));
    const Passe p = passe(a);
    ASSERT_EQ(p.zones.size(), 1u);
    ValeurOpt enfants;
    ASSERT_EQ(plateforme().copierValeur(p.zones[0].element, "AXChildren", enfants), kAXErrorSuccess);
    const Element lu = *enfants->tableau()->at(0).si<Element>();
    ASSERT_TRUE(plateforme().ecouterAnnonces({a.element, {lu}, false}));
    bus.renommer(paragraphe, "nouveau");
    EXPECT_EQ(attendre(), Annonce::changement);
}

// Not listened to, the application announces nothing, and the wait lasts until its deadline.
TEST_F(Annonces_, SansEcouteRienNestAnnonce) {
    const Appli a = lancer("gtk");
    const Objet doc = documentSous(a.fenetre, "Page");
    passe(a);
    bus.chargerDocument(doc, "https://autre");
    const double debut = horlogeMonotone();
    EXPECT_EQ(attendre(0.1), Annonce::aucune);
    EXPECT_GE(horlogeMonotone() - debut, 0.1);
    EXPECT_FALSE(bus.annoncesSuivies());
}

// A busy application that answers late the requests it had not answered in time announces it once
// it owes no more: the wait wakes up before its deadline.
TEST_F(Annonces_, ReponseTardive) {
    const Appli a = lancer("gtk");
    passe(a);
    ASSERT_TRUE(plateforme().ecouterAnnonces({a.element, {}, false}));
    delai(0.05f);
    bus.ralentir(a.racine.bus, 0.15);
    ValeurOpt v;
    EXPECT_EQ(plateforme().copierValeur(a.element, "AXTitle", v), kAXErrorCannotComplete);
    const double debut = horlogeMonotone();
    EXPECT_EQ(attendre(5), Annonce::reponse);
    EXPECT_LT(horlogeMonotone() - debut, 4.0);
    EXPECT_EQ(attendre(0), Annonce::aucune);  // told once
}

// What each toolkit leaves for the tick to read of a zone at every tick: what it does not announce.
// Chromium announces a new title (its window's new name) and takes a new address only with a
// change it announces; Gecko announces titles, not an address changed within a page; WebKitGTK
// and Qt announce neither.
TEST_F(Annonces_, CeQueChaqueBoiteNAnnoncePasDUneZone) {
    struct Cas {
        const char* boite;
        std::vector<std::string> nonAnnonces;
    };
    const std::vector<std::string> tout = ATTRS_ZONE;
    const Cas cas[] = {{"Chromium", {}}, {"Gecko", {"AXURL"}}, {"WebKitGTK", tout}, {"Qt", tout}, {"gtk", tout}};
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.boite);
        const Appli a = lancer(c.boite, ":1." + std::to_string(50 + n), PID + n);
        ++n;
        documentSous(a.fenetre, "Page");
        const Passe p = passe(a);
        ASSERT_EQ(p.zones.size(), 1u);
        EXPECT_EQ(plateforme().nonAnnonces(p.zones[0].element, tout), c.nonAnnonces);
        EXPECT_EQ(plateforme().nonAnnonces(a.element, tout), tout) << "an application element is no zone";
    }
}

}  // namespace
}  // namespace tarmilo::linux_
