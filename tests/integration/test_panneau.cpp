// Following the panel over the simulated desktop: the window retained for the bar, the
// occlusion test, the "panneau" line and its place in the tick.
#include <functional>
#include <limits>

#include "bureau_test.h"
#include "frame/tick.h"
#include "panel/fenetre_panneau.h"
#include "panel/occultation.h"
#include "panel/suivi.h"
#include "target/confiance.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100, AUTRE = 200, COMPAGNON = 300;

class Panneau : public BureauTest {
protected:
    // A window (role `roleFenetre`) holding a panel group holding the bar and its "Capturer"
    // button, with a web area below; frames as a real panel has them.
    void SetUp() override {
        BureauTest::SetUp();
        fenetre = bureau.enfant(app, "AXWindow", "Principale");
        groupe = bureau.enfant(fenetre, "AXGroup");
        barre = bureau.enfant(groupe, "AXTextField");
        bureau.enfant(groupe, "AXButton", "Capturer");
        bureau.enfant(groupe, "AXWebArea", "Page");
        cadrer(fenetre, Rect{0, 0, 1000, 800});
        cadrer(barre, Rect{100, 80, 900, 28});
        bureau.placer(fenetre, Rect{0, 0, 1000, 800});
        bureau.placer(barre, Rect{100, 80, 900, 28});
        bureau.fixer(bureau.systeme(), "AXFocusedApplication", app);
    }
    void cadrer(const Element& e, Rect r) {
        bureau.fixer(e, "AXPosition", Point{r.x, r.y});
        bureau.fixer(e, "AXSize", Taille{r.largeur, r.hauteur});
    }
    std::vector<Json> panneaux() {
        std::vector<Json> p;
        for (const Json& l : nouvelles())
            if (l["type"] == "panneau") p.push_back(l);
        return p;
    }
    std::vector<std::string> infos() {
        std::vector<std::string> m;
        for (const Json& l : nouvelles())
            if (l["type"] == "info") m.push_back(l["message"]);
        return m;
    }
    // An element of another application placed over the bar's centre (550, 94).
    Element couvrir(int32_t pid) {
        Element e = bureau.enfant(bureau.application(pid), "AXWindow");
        bureau.placer(e, Rect{500, 50, 100, 100});
        return e;
    }
    void suivre() {
        etat.barrePanneau = barre;
        etat.fenetrePanneau = fenetreDe(barre);
        nouvelles();
    }

    Element app = lancer(PID);
    Element fenetre, groupe, barre;
};

// --- The window retained for the bar ------------------------------------------------------

TEST_F(Panneau, FenetreRetenue) {
    EXPECT_TRUE(memeElement(fenetreDe(barre), fenetre));
    EXPECT_EQ(infos(),
              std::vector<std::string>{"panneau : barre d'adresse trouvée ; fenêtre retenue : premier "
                                       "AXLayoutArea/AXWindow ; ancêtres : AXGroup › AXWindow « Principale »"});
    fenetreDe(barre);
    EXPECT_TRUE(infos().empty()) << "same message: no line";
    bureau.fixer(fenetre, "AXTitle", "Renommée");
    fenetreDe(barre);
    EXPECT_EQ(infos().size(), 1u) << "an ancestor's new title: a new line";
}

TEST_F(Panneau, FenetreSelonLesAncetres) {
    struct Cas {
        const char* nom;
        std::vector<std::pair<std::string, std::string>> ancetres;  // (role, description), from the top down
        int retenu;                                                 // index in `ancetres`, -1 for none
        std::string message;
    };
    const std::string prefixe = "panneau : barre d'adresse trouvée ; fenêtre retenue : ";
    const Cas cas[] = {
        {"TopLevelWindow sous un AXLayoutArea",
         {{"AXLayoutArea", ""}, {"AXGroup", "TopLevelWindow"}},
         0,
         prefixe + "premier AXLayoutArea/AXWindow ; ancêtres : AXGroup « TopLevelWindow » › AXLayoutArea"},
        {"deux TopLevelWindow",
         {{"AXGroup", "TopLevelWindow"}, {"AXGroup", "TopLevelWindow"}},
         1,
         prefixe + "racine « TopLevelWindow » (aucun AXLayoutArea/AXWindow) ; ancêtres : AXGroup « TopLevelWindow » "
                   "› AXGroup « TopLevelWindow » › AXApplication"},
        {"aucun", {{"AXGroup", ""}}, -1, prefixe + "aucune ; ancêtres : AXGroup › AXApplication"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        std::vector<Element> ancetres;
        Element e = app;
        for (const auto& [role, description] : c.ancetres) {
            e = bureau.enfant(e, role);
            if (!description.empty()) bureau.fixer(e, "AXDescription", description);
            ancetres.push_back(e);
        }
        Element b = bureau.enfant(e, "AXTextField");
        Element retenue = fenetreDe(b);
        if (c.retenu < 0)
            EXPECT_FALSE(retenue);
        else
            EXPECT_TRUE(memeElement(retenue, ancetres[static_cast<size_t>(c.retenu)]));
        EXPECT_EQ(infos(), std::vector<std::string>{c.message});
    }
}

TEST_F(Panneau, FenetreIntrouvableOuLointaine) {
    bureau.echecAttribut(barre, "AXParent", kAXErrorCannotComplete);
    EXPECT_FALSE(fenetreDe(barre));
    EXPECT_EQ(infos(),
              std::vector<std::string>{"panneau : barre d'adresse trouvée ; fenêtre retenue : aucune ; ancêtres : "});
    // 100 groups: exactly 80 pieces, no application among them.
    Element e = app;
    for (int i = 0; i < 100; ++i) e = bureau.enfant(e, "", "");
    bureau.fixer(e, "AXSubrole", "X");
    bureau.fixer(e, "AXTitle", "   ");
    Element b = bureau.enfant(e, "AXTextField");
    EXPECT_FALSE(fenetreDe(b));
    auto m = infos();
    ASSERT_EQ(m.size(), 1u);
    size_t pieces = 1;
    for (size_t i = m[0].find(" › "); i != std::string::npos; i = m[0].find(" › ", i + 1)) ++pieces;
    EXPECT_EQ(pieces, 80u);
    EXPECT_NE(m[0].find("ancêtres : ?/X › ? › "), std::string::npos) << m[0];
}

TEST_F(Panneau, AdopterAncres) {
    Passe passe;
    passe.ancres.barre = barre;
    adopterAncres(passe);
    EXPECT_TRUE(memeElement(etat.fenetrePanneau, fenetre));
    // The same bar again: the window is not looked for again.
    bureau.remettreCompteurs();
    adopterAncres(passe);
    EXPECT_EQ(bureau.requetes(), 0u);
    // A failed pass without a bar keeps them; a complete one clears them.
    Passe sansBarre;
    sansBarre.erreur = "lecture de l'application : kAXErrorCannotComplete (-25204)";
    adopterAncres(sansBarre);
    EXPECT_TRUE(etat.barrePanneau && etat.fenetrePanneau);
    sansBarre.erreur.reset();
    adopterAncres(sansBarre);
    EXPECT_FALSE(etat.barrePanneau || etat.fenetrePanneau);
    // A bar without a window is looked for again at each pass.
    Element orpheline = bureau.nouvelElement(PID);
    passe.ancres.barre = orpheline;
    adopterAncres(passe);
    bureau.remettreCompteurs();
    adopterAncres(passe);
    EXPECT_GT(bureau.requetes(), 0u);
}

// --- Occlusion --------------------------------------------------------------------------------

TEST_F(Panneau, OccultationSelonCeQuiEstAuCentre) {
    const Rect b{100, 80, 900, 28};
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        std::optional<bool> attendu;
    };
    const Cas cas[] = {
        {"la barre elle-même", [] {}, false},
        {"un enfant de la barre",
         [&] {
             bureau.placer(bureau.enfant(barre, "AXStaticText"), Rect{500, 90, 100, 10});
         },
         false},
        {"la fenêtre",
         [&] {
             bureau.placer(fenetre, Rect{0, 0, 2000, 2000});
         },
         false},
        {"une autre application", [&] { couvrir(AUTRE); }, true},
        {"le compagnon",
         [&] {
             reglages.pidApp = COMPAGNON;
             couvrir(COMPAGNON);
         },
         false},
        {"un dialogue de la cible",
         [&] {
             bureau.placer(bureau.enfant(app, "AXWindow", "Dialogue"), Rect{500, 50, 100, 100});
         },
         true},
        {"rien au centre",
         [&] {
             bureau.placerSansElement(Rect{500, 50, 100, 100});
         },
         std::nullopt},
        {"test expiré", [&] { bureau.echecRequete(bureau.systeme(), kAXErrorCannotComplete); }, std::nullopt},
        {"propriétaire illisible",
         [&] {
             Element e = couvrir(AUTRE);
             bureau.echecRequete(e, kAXErrorCannotComplete);
         },
         std::nullopt},
        {"montée interrompue",
         [&] {
             Element e = bureau.enfant(groupe, "AXButton");
             bureau.placer(e, Rect{500, 50, 100, 100});
             bureau.echecAttribut(groupe, "AXParent", kAXErrorCannotComplete);
         },
         std::nullopt},
        {"montée au-delà de 80",
         [&] {
             Element e = groupe;
             for (int i = 0; i < 100; ++i) e = bureau.enfant(e, "AXGroup");
             bureau.placer(e, Rect{500, 50, 100, 100});
         },
         true},
        {"sans fenêtre connue, un élément de la cible",
         [&] {
             etat.fenetrePanneau.reset();
             bureau.placer(bureau.enfant(app, "AXWindow", "Dialogue"), Rect{500, 50, 100, 100});
         },
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        reglages.pidApp.reset();
        bureau.echecRequete(bureau.systeme(), 0);
        bureau.echecAttribut(groupe, "AXParent", 0);
        bureau.placer(barre, Rect{100, 80, 900, 28});  // back on top
        suivre();
        c.preparer();
        EXPECT_EQ(barreOcculte(b, PID), c.attendu);
    }
}

// --- The panel line ---------------------------------------------------------------------------

TEST_F(Panneau, LigneAbsentePuisPresente) {
    suivreLePanneau(app, PID, false);
    suivreLePanneau(app, PID, false);
    auto p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].dump(), R"({"type":"panneau","present":false,"premierPlan":false,"occulte":false,)"
                           R"("barre":null,"fenetre":null,"pid":null})");
    suivre();
    suivreLePanneau(app, PID, false);
    p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].dump(), R"({"type":"panneau","present":true,"premierPlan":true,"occulte":false,)"
                           R"("barre":{"x":100,"y":80,"w":900,"h":28},"fenetre":{"x":0,"y":0,"w":1000,"h":800},)"
                           R"("pid":100})");
    EXPECT_EQ(etat.signaturePanneau, "true|true|false|100,80,900,28|0,0,1000,800|100");
}

TEST_F(Panneau, UneLigneParChangement) {
    suivre();
    struct Etape {
        const char* nom;
        std::function<void()> faire;
        bool ligne;
    };
    const Etape etapes[] = {
        {"premier rapport", [] {}, true},
        {"rien ne change", [] {}, false},
        {"déplacement sous l'arrondi",
         [&] {
             cadrer(barre, Rect{100.4, 80.3, 900.2, 27.6});
         },
         false},
        {"déplacement qui change un arrondi",
         [&] {
             cadrer(barre, Rect{100.6, 80, 900, 28});
         },
         true},
        {"autre application devant",
         [&] { bureau.fixer(bureau.systeme(), "AXFocusedApplication", bureau.application(AUTRE)); }, true},
        {"premier plan illisible : inchangé",
         [&] { bureau.fixer(bureau.systeme(), "AXFocusedApplication", Nombre{1}); }, false},
        {"le compagnon devant",
         [&] {
             reglages.pidApp = COMPAGNON;
             bureau.fixer(bureau.systeme(), "AXFocusedApplication", bureau.application(COMPAGNON));
         },
         true},
        {"cadre de fenêtre expiré : le précédent",
         [&] { bureau.echecAttribut(fenetre, "AXSize", kAXErrorCannotComplete); }, false},
        {"barre couverte", [&] { couvrir(AUTRE); }, true},
        {"test du centre expiré : inchangé", [&] { bureau.echecRequete(bureau.systeme(), kAXErrorCannotComplete); },
         false},
        {"barre hors des coordonnées d'écran : rien ne bouge",
         [&] {
             bureau.fixer(barre, "AXPosition", Point{std::numeric_limits<double>::quiet_NaN(), 80});
         },
         false},
        {"barre revenue à son cadre : inchangé",
         [&] {
             cadrer(barre, Rect{100.6, 80, 900, 28});
         },
         false},
        {"cadre de barre illisible : rien ne bouge",
         [&] {
             bureau.echecRequete(bureau.systeme(), 0);
             bureau.placer(barre, Rect{100, 80, 900, 28});
             bureau.echecAttribut(barre, "AXPosition", kAXErrorCannotComplete);
         },
         false},
    };
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        e.faire();
        suivreLePanneau(app, PID, false);
        EXPECT_EQ(panneaux().size(), e.ligne ? 1u : 0u);
    }
    EXPECT_EQ(etat.signaturePanneau, "true|true|true|101,80,900,28|0,0,1000,800|100");
    // Absent: both flags false; back: the remembered ones.
    panneauAbsent();
    auto p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["premierPlan"], false);
    EXPECT_EQ(p[0]["occulte"], false);
    bureau.echecAttribut(barre, "AXPosition", 0);
    bureau.echecRequete(bureau.systeme(), kAXErrorCannotComplete);  // nothing determined this tick
    bureau.fixer(bureau.systeme(), "AXFocusedApplication", Nombre{1});
    suivre();
    suivreLePanneau(app, PID, false);
    p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["premierPlan"], true);
    EXPECT_EQ(p[0]["occulte"], true);
}

TEST_F(Panneau, FenetreDetruiteCherchéeDeNouveau) {
    suivre();
    suivreLePanneau(app, PID, false);
    panneaux();
    // The window element is replaced (a new one, the old one gone): found again from the bar.
    bureau.detruire(fenetre);
    Element nouvelle = bureau.enfant(app, "AXWindow", "Nouvelle");
    cadrer(nouvelle, Rect{10, 10, 500, 500});
    bureau.fixer(groupe, "AXParent", nouvelle);
    suivreLePanneau(app, PID, false);
    EXPECT_TRUE(memeElement(etat.fenetrePanneau, nouvelle));
    auto p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["fenetre"], (Json{{"x", 10}, {"y", 10}, {"w", 500}, {"h", 500}}));
}

TEST_F(Panneau, BarreDetruite) {
    // A pass already ran in this tick: the absent line at once.
    suivre();
    bureau.detruire(barre);
    suivreLePanneau(app, PID, true);
    auto p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["present"], false);
    EXPECT_FALSE(etat.barrePanneau);

    // Otherwise a pass at once finds the new bar: no absent line.
    reglages.suivrePanneau = true;
    Element nouveauGroupe = bureau.enfant(fenetre, "AXGroup");
    Element nouvelle = bureau.enfant(nouveauGroupe, "AXTextField");
    bureau.enfant(nouveauGroupe, "AXButton", "Capturer");
    cadrer(nouvelle, Rect{100, 200, 900, 28});
    suivreLePanneau(app, PID, false);  // no bar known: absent, as before
    etat.barrePanneau = barre;         // the old bar, gone
    suivreLePanneau(app, PID, false);
    EXPECT_TRUE(memeElement(etat.barrePanneau, nouvelle));
    p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["present"], true);
    EXPECT_EQ(p[0]["barre"]["y"], 200);
}

// --- In the tick ------------------------------------------------------------------------------

TEST_F(Panneau, DansLeTick) {
    reglages.suivrePanneau = true;
    bureau.fixerConfiance(false);
    verifierConfiance();
    tick();
    bureau.avancer(0.1);
    tick();
    auto p = panneaux();
    ASSERT_EQ(p.size(), 1u) << "not trusted: absent, once";
    EXPECT_EQ(p[0]["present"], false);

    bureau.fixerConfiance(true);
    bureau.avancer(2.0);
    tick();
    p = panneaux();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["present"], true);
    EXPECT_EQ(p[0]["pid"], PID);
    EXPECT_TRUE(memeElement(etat.fenetrePanneau, fenetre));
}

}  // namespace
}  // namespace tarmilo
