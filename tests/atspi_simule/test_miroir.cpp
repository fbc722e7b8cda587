// The mirror of the tree a full pass reads, over the simulated bus: what each pass asks of the
// applications, kept between passes by the followed trees' events, and each toolkit's ways of
// telling (or not telling) what changed.
#include <set>
#include <string>
#include <vector>

#include "sur_bus_simule.h"

namespace tarmilo::linux_ {
namespace {

using Miroir_ = SurBusSimule;

// A window holding panels p0..p(n-1), each holding two buttons.
std::vector<Objet> panneaux(BusSimule& bus, const Objet& fenetre, int n) {
    std::vector<Objet> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(bus.ajouter(fenetre, element(ATSPI_ROLE_PANEL, "p" + std::to_string(i))));
        for (int b = 0; b < 2; ++b) bus.ajouter(p.back(), element(ATSPI_ROLE_PUSH_BUTTON, "b" + std::to_string(b)));
    }
    return p;
}

TEST_F(Miroir_, PasseTrouveLesZones) {
    const Appli a = lancer("Chromium");
    const std::vector<Objet> p = panneaux(bus, a.fenetre, 2);
    documentSous(p[1], "Accueil");
    const Passe passe1 = passe(a);
    EXPECT_EQ(passe1.erreur, std::nullopt);
    EXPECT_FALSE(passe1.lacunaire);
    EXPECT_EQ(titres(passe1), std::vector<std::string>{"Accueil"});
    EXPECT_EQ(libelles(passe1), (std::vector<std::string>{"Fenêtre", "p0", "p1"}));
}

// --- Kept between passes ----------------------------------------------------------------------

// A second pass over a followed tree that did not change asks nothing of the elements below the
// application's root but its web area and the web area's holder, which may show another document
// in its place untold; in fewer round trips than the first. The web area's states are read again,
// as a document is shown and hidden untold; its role and properties too where its toolkit does not
// announce a new name (WebKitGTK).
TEST_F(Miroir_, SecondePasseNeDemandeQueLaRacineEtLaZone) {
    struct Cas {
        const char* boite;
        size_t appelsDuDocument;
    };
    int32_t pid = PID;
    for (const Cas& cas : {Cas{"Chromium", 1}, Cas{"WebKitGTK", 3}}) {
        SCOPED_TRACE(cas.boite);
        const Appli a = lancer(cas.boite, ":1." + std::to_string(pid - PID + 60), pid);
        ++pid;
        const std::vector<Objet> p = panneaux(bus, a.fenetre, 3);
        const Objet doc = documentSous(p[2], "Accueil");
        const uint64_t avant = linux_.allersRetours();
        passe(a);
        const uint64_t premiere = linux_.allersRetours() - avant;
        bus.oublierComptes();
        const Passe seconde = passe(a);
        const uint64_t deuxieme = linux_.allersRetours() - avant - premiere;
        EXPECT_EQ(bus.comptePour(p[2]), 1u);  // its children
        EXPECT_EQ(bus.comptePour(doc), cas.appelsDuDocument);
        EXPECT_EQ(bus.compte("GetState", a.racine.bus), 2u);  // the root's, the document's
        EXPECT_EQ(appelsSousLaRacine(a), 1u + cas.appelsDuDocument);
        EXPECT_EQ(bus.compte("GetChildren", a.racine.bus), 2u);
        EXPECT_LT(deuxieme, premiere);
        EXPECT_LE(deuxieme, 3u);
        EXPECT_EQ(titres(seconde), std::vector<std::string>{"Accueil"});
    }
}

// What an event tells changed is read again, and that only: a new name, a child added.
TEST_F(Miroir_, UnEvenementFaitRelireSonElementSeul) {
    const Appli a = lancer("gtk");
    const std::vector<Objet> p = panneaux(bus, a.fenetre, 3);
    passe(a);
    bus.oublierComptes();
    bus.renommer(p[1], "renommé");
    Passe suivante = passe(a);
    EXPECT_EQ(libelles(suivante), (std::vector<std::string>{"Fenêtre", "p0", "renommé", "p2"}));
    EXPECT_EQ(appelsSousLaRacine(a), bus.comptePour(p[1]));
    EXPECT_EQ(bus.compte("GetAll", a.racine.bus), 2u);  // the root's and the renamed one's

    bus.oublierComptes();
    documentSous(p[0], "Nouvelle");
    suivante = passe(a);
    EXPECT_EQ(titres(suivante), std::vector<std::string>{"Nouvelle"});
    EXPECT_EQ(bus.compte("GetChildren", a.racine.bus), 2u);  // the root's and p0's
}

// A tree whose events the bus does not bring cannot be kept by them: each pass reads all of it
// again, until the bus brings them.
TEST_F(Miroir_, ArbreNonSuiviReluAChaquePasse) {
    const Appli a = lancer("gtk");
    panneaux(bus, a.fenetre, 2);
    bus.refuserSuivi(a.racine.bus);
    const size_t elements = 1 + 1 + 2 + 4;
    for (int i = 0; i < 2; ++i) {
        bus.oublierComptes();
        passe(a);
        EXPECT_EQ(bus.compte("GetRole", a.racine.bus), elements) << "pass " << i;
    }
    bus.refuserSuivi(a.racine.bus, false);
    passe(a);  // followed again: asked at each pass while refused
    bus.oublierComptes();
    passe(a);
    EXPECT_EQ(bus.compte("GetRole", a.racine.bus), 1u);
}

// The elements a pass no longer reaches are forgotten, the mirror holding no more than the last
// pass read.
TEST_F(Miroir_, ElementsRetiresOublies) {
    const Appli a = lancer("gtk");
    const std::vector<Objet> p = panneaux(bus, a.fenetre, 3);
    passe(a);
    EXPECT_EQ(linux_.tailles().miroir, 1u + 1 + 3 + 6);
    bus.retirer(p[0]);
    bus.retirer(p[2]);
    const Passe suivante = passe(a);
    EXPECT_EQ(libelles(suivante), (std::vector<std::string>{"Fenêtre", "p1"}));
    EXPECT_EQ(linux_.tailles().miroir, 1u + 1 + 1 + 2);
    EXPECT_EQ(linux_.tailles().arbres, 1u);
}

// --- Each toolkit's ways ----------------------------------------------------------------------

// Qt's bridge answers no Properties.GetAll: its elements' names are asked one Get each and never
// with GetAll, whatever the pass reads; the bridges that answer it are asked it, one call per
// element. The toolkit is learnt once, from the application's ToolkitName.
TEST_F(Miroir_, GetAllSeulementDesPontsQuiLeConnaissent) {
    struct Cas {
        const char* boite;
        bool getAll;
    };
    const Cas cas[] = {{"Qt", false}, {"gtk", true}, {"Chromium", true}, {"Gecko", true}, {"inconnue", false}};
    int32_t pid = PID;
    for (const Cas& c : cas) {
        const std::string nom = ":1." + std::to_string(pid - PID + 100);
        const Appli a = lancer(c.boite, nom, pid++);
        panneaux(bus, a.fenetre, 2);
        bus.oublierComptes();
        const Passe p = passe(a);
        EXPECT_EQ(libelles(p), (std::vector<std::string>{"Fenêtre", "p0", "p1"})) << c.boite;
        const size_t elements = 1 + 1 + 2 + 4;
        EXPECT_EQ(bus.compte("GetAll", nom), c.getAll ? elements : 0u) << c.boite;
        EXPECT_EQ(bus.compte("Get", nom), 1 + (c.getAll ? 0u : 4 * elements)) << c.boite;  // ToolkitName
    }
}

// GTK 3's sockets list none of the children they count: the tree embedded in one (a WebKitGTK
// web process's) is asked by index, and its document is found; a socket filled after a pass,
// untold, is found filled at the next one, and the embedded tree is followed from then.
TEST_F(Miroir_, PrisesDeGtk3) {
    const Appli a = lancer("gtk");
    const Objet prise = bus.ajouter(a.fenetre, element(ATSPI_ROLE_SCROLL_PANE));
    ApplicationDecrite web = application(":1.50", PID + 1, "WebKitGTK");
    web.inscrite = false;
    bus.ajouterApplication(web, std::nullopt);
    ElementDecrit racineWeb = element(ATSPI_ROLE_FILLER);
    racineWeb.application = a.racine;
    const Objet contenu = bus.placer(":1.50", "/org/a11y/webkit/accessible/1", racineWeb);
    documentSous(contenu, "Page");
    EXPECT_TRUE(titres(passe(a)).empty());
    bus.embarquer(prise, contenu);
    bus.oublierComptes();
    const Passe p = passe(a);
    EXPECT_EQ(titres(p), std::vector<std::string>{"Page"});
    EXPECT_FALSE(p.lacunaire);
    EXPECT_EQ(bus.compte("GetChildAtIndex"), 1u);
    EXPECT_EQ(bus.suivis(), (std::set<std::string>{a.racine.bus, ":1.50"}));  // the embedded tree's events too
}

// An element that ends while the pass reads (its parent listed it a moment before) answers as its
// bridge answers for an ended element: Chromium's with no role and the defunct state, WebKit's
// "No such interface", GTK's "unknown object". Each way it is gone: the pass reports no zone for
// it, without an error, and its parent's children are read again at the next pass, which finds
// the document that replaced it. One that ended between passes is replaced at once, as the holder
// of a web area reads its children at every pass.
TEST_F(Miroir_, ElementFiniPendantLaPasse) {
    int32_t pid = PID;
    for (const char* boite : {"Chromium", "WebKitGTK", "gtk"}) {
        SCOPED_TRACE(boite);
        const std::string nom = ":1." + std::to_string(pid - PID + 60);
        const Appli a = lancer(boite, nom, pid++);
        const Objet& porteur = a.fenetre;
        const Objet ancien = documentSous(porteur, "Ancienne");
        EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Ancienne"});
        const Objet nouveau = bus.placer(nom, "/org/a11y/atspi/accessible/nouveau", document("Nouvelle", "x"));
        bus.apresChaqueAppel([&](const CleAppel& c) {
            if (c.chemin != porteur.chemin || c.methode != "GetChildren") return;
            bus.apresChaqueAppel({});
            bus.finir(ancien);
            bus.decrit(porteur).enfants = {nouveau};
            bus.decrit(nouveau).parent = porteur;
        });
        bus.oublierComptes();
        const Passe p = passe(a);
        EXPECT_TRUE(p.zones.empty());
        EXPECT_EQ(libelles(p), std::vector<std::string>{"Fenêtre"});  // nothing of the ended one
        EXPECT_EQ(p.erreur, std::nullopt);
        EXPECT_GT(bus.comptePour(ancien), 0u);  // asked, and found gone
        EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Nouvelle"});

        const Objet autre = bus.placer(nom, "/org/a11y/atspi/accessible/autre", document("Autre", "y"));
        bus.finir(nouveau);
        bus.decrit(porteur).enfants = {autre};
        bus.decrit(autre).parent = porteur;
        EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Autre"});
    }
}

// Gecko's holders lose the showing state before their documents do: a document whose holder is
// hidden is not shown, though it says it is. Chromium's documents say it themselves.
TEST_F(Miroir_, DocumentMontreParSonPorteur) {
    struct Cas {
        const char* boite;
        std::vector<std::string> zones;
    };
    const Cas cas[] = {{"Gecko", {"Deuxième"}}, {"Chromium", {"Première", "Deuxième"}}};
    int32_t pid = PID;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.boite);
        const std::string nom = ":1." + std::to_string(pid - PID + 70);
        const Appli a = lancer(c.boite, nom, pid++);
        const Objet onglet1 = bus.ajouter(a.fenetre, element(ATSPI_ROLE_INTERNAL_FRAME));
        const Objet onglet2 = bus.ajouter(a.fenetre, element(ATSPI_ROLE_INTERNAL_FRAME));
        const Objet doc1 = documentSous(onglet1, "Première");
        const Objet doc2 = documentSous(onglet2, "Deuxième");
        bus.montrer(onglet2, false);
        bus.montrer(doc2, false);
        EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Première"});
        // The second tab comes to the front: the first one's holder is hidden, its document not
        // yet (Gecko's bridge hides the holder alone; the same states are given to Chromium's).
        bus.montrer(onglet1, false);
        bus.decrit(doc1).etats.insert(ATSPI_STATE_SHOWING);
        bus.montrer(onglet2, true);
        bus.montrer(doc2, true);
        EXPECT_EQ(titres(passe(a)), c.zones);
    }
}

// Qt's bridge tells no page taken or dropped by a stack (the tab widget's layered pane): the stack
// that held a web area reads its children at every pass, and a new tab's page is found. Qt's
// documents always say they are shown; the page holding a background tab's does not.
TEST_F(Miroir_, PilesDeQt) {
    const Appli a = lancer("Qt");
    const Objet pile = bus.ajouter(a.fenetre, element(ATSPI_ROLE_LAYERED_PANE));
    const Objet page1 = bus.ajouter(pile, element(ATSPI_ROLE_PANEL));
    documentSous(page1, "Première");
    EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Première"});
    bus.montrer(page1, false);
    const Objet page2 = bus.ajouter(pile, element(ATSPI_ROLE_PANEL));
    documentSous(page2, "Deuxième");
    for (const Objet& o : bus.decrit(page1).enfants) bus.decrit(o).etats.insert(ATSPI_STATE_SHOWING);
    EXPECT_EQ(titres(passe(a)), std::vector<std::string>{"Deuxième"});
}

}  // namespace
}  // namespace tarmilo::linux_
