// The fallback probes over the simulated desktop: the climb to a web zone, the focus probe, the
// lineage and the point probe, with their lines and their bounds on requests.
#include <functional>
#include <limits>

#include "bureau_test.h"
#include "probes/focus.h"
#include "probes/lignee.h"
#include "probes/point.h"
#include "zones/pilote.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100;

class Sondes : public BureauTest {
protected:
    // An element whose chain of parents is `roles`, from the top one down to it, below `app`.
    Element chaine(const std::vector<std::string>& roles) {
        Element e = app;
        for (const std::string& r : roles) e = bureau.enfant(e, r);
        return e;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> m;
        for (const Json& l : nouvelles())
            if (l["type"] == "info") m.push_back(l["message"]);
        return m;
    }

    Element app = lancer(PID);
};

// --- The climb and the focus probe ------------------------------------------------------------

TEST_F(Sondes, MonteeJusquAUneZoneWeb) {
    struct Cas {
        const char* nom;
        std::vector<std::string> roles;  // from the top down to the start
        std::optional<std::string> chemin;
    };
    const Cas cas[] = {
        {"champ dans une zone",
         {"AXWindow", "AXWebArea", "AXLayoutArea", "AXTextField"},
         "AXWebArea › AXLayoutArea › AXTextField"},
        {"la zone elle-même", {"AXWindow", "AXWebArea"}, "AXWebArea"},
        {"ancêtre sans rôle", {"AXWebArea", "", "AXButton"}, "AXWebArea › ? › AXButton"},
        {"la plus proche des zones", {"AXWebArea", "AXWebArea", "AXGroup"}, "AXWebArea › AXGroup"},
        {"aucune zone jusqu'à l'application", {"AXWindow", "AXGroup", "AXButton"}, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        auto r = zoneWebAuDessus(chaine(c.roles));
        ASSERT_EQ(r.has_value(), c.chemin.has_value());
        if (!r) continue;
        EXPECT_EQ(r->second, *c.chemin);
        ValeurOpt role;
        bureau.copierValeur(r->first, "AXRole", role);
        EXPECT_EQ(texte(role), "AXWebArea");
    }
}

TEST_F(Sondes, MonteeBorneeA400Elements) {
    // A chain of 500 groups with a web area above them: out of reach.
    Element e = chaine({"AXWindow", "AXWebArea"});
    for (int i = 0; i < 500; ++i) e = bureau.enfant(e, "AXGroup");
    bureau.remettreCompteurs();
    EXPECT_FALSE(zoneWebAuDessus(e));
    EXPECT_EQ(bureau.requetes(), 400u);

    // Parents that loop: an element that is its own parent, and a cycle of two.
    Element seul = bureau.nouvelElement(PID);
    bureau.fixer(seul, "AXRole", "AXGroup");
    bureau.fixer(seul, "AXParent", seul);
    Element a = bureau.nouvelElement(PID), b = bureau.nouvelElement(PID);
    bureau.fixer(a, "AXParent", b);
    bureau.fixer(b, "AXParent", a);
    for (const Element& depart : {seul, a}) {
        bureau.remettreCompteurs();
        EXPECT_FALSE(zoneWebAuDessus(depart));
        EXPECT_EQ(bureau.requetes(), 400u);
    }
}

TEST_F(Sondes, MonteeArreteeParUnParentIllisibleOuMalForme) {
    Element e = chaine({"AXWebArea", "AXGroup", "AXButton"});
    Element groupe = chaine({"AXWebArea", "AXGroup"});
    bureau.echecRequete(groupe, kAXErrorCannotComplete);
    Element bouton = bureau.enfant(groupe, "AXButton");
    EXPECT_FALSE(zoneWebAuDessus(bouton));
    bureau.fixer(e, "AXParent", "pas un élément");
    EXPECT_FALSE(zoneWebAuDessus(e));
}

TEST_F(Sondes, FocusTrouveLaZone) {
    Element champ = chaine({"AXWindow", "AXWebArea", "AXLayoutArea", "AXTextField"});
    bureau.fixer(app, "AXFocusedUIElement", champ);
    auto zone = sonderParFocus(app);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->chemin, "élément au focus › AXWebArea › AXLayoutArea › AXTextField");
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "test de focus — focus : zone web trouvée — AXWebArea › AXLayoutArea › AXTextField"});
    // The same situation again: no line, the zone all the same.
    EXPECT_TRUE(sonderParFocus(app));
    EXPECT_TRUE(messages().empty());
}

TEST_F(Sondes, FocusCorpsSansZone) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element& app, const Element& focalise)> preparer;
        std::string message;
    };
    const std::string longTitre(50, 'x');
    const Cas cas[] = {
        {"aucun élément au focus", [](BureauSimule&, const Element&, const Element&) {},
         "test de focus — focus : aucun élément (kAXErrorSuccess (0))"},
        {"focus illisible",
         [](BureauSimule& b, const Element& a, const Element& f) {
             b.fixer(a, "AXFocusedUIElement", f);
             b.echecRequete(a, kAXErrorCannotComplete);
         },
         "test de focus — focus : aucun élément (kAXErrorCannotComplete (-25204))"},
        {"focus qui n'est pas un élément",
         [](BureauSimule& b, const Element& a, const Element&) { b.fixer(a, "AXFocusedUIElement", Nombre{1}); },
         "test de focus — focus : aucun élément (kAXErrorSuccess (0))"},
        {"bouton sans zone au-dessus",
         [](BureauSimule& b, const Element& a, const Element& f) {
             b.fixer(a, "AXFocusedUIElement", f);
             b.fixer(f, "AXTitle", "  Envoyer\nvite  ");
         },
         "test de focus — focus : AXButton « Envoyer vite », aucun AXWebArea parmi ses parents"},
        {"titre blanc, description",
         [](BureauSimule& b, const Element& a, const Element& f) {
             b.fixer(a, "AXFocusedUIElement", f);
             b.fixer(f, "AXTitle", "   ");
             b.fixer(f, "AXDescription", "Décrit");
         },
         "test de focus — focus : AXButton « Décrit », aucun AXWebArea parmi ses parents"},
        {"titre long",
         [&](BureauSimule& b, const Element& a, const Element& f) {
             b.fixer(a, "AXFocusedUIElement", f);
             b.fixer(f, "AXTitle", longTitre);
         },
         "test de focus — focus : AXButton « " + std::string(40, 'x') + "… », aucun AXWebArea parmi ses parents"},
        {"élément focalisé illisible",
         [](BureauSimule& b, const Element& a, const Element& f) {
             b.fixer(a, "AXFocusedUIElement", f);
             b.echecRequete(f, kAXErrorCannotComplete);
         },
         "test de focus — focus :  «  », aucun AXWebArea parmi ses parents"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        bureau = BureauSimule{};
        reinitialiserEtat();
        app = bureau.application(PID);
        Element f = chaine({"AXWindow", "AXGroup", "AXButton"});
        c.preparer(bureau, app, f);
        nouvelles();
        EXPECT_FALSE(sonderParFocus(app));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(Sondes, FocusUneLigneParChangementDeSituation) {
    Element champ = chaine({"AXWindow", "AXWebArea", "AXTextField"});
    Element bouton = chaine({"AXWindow", "AXButton"});
    for (const Element& f : {champ, champ, bouton, champ}) {
        bureau.fixer(app, "AXFocusedUIElement", f);
        sonderParFocus(app);
    }
    EXPECT_EQ(messages().size(), 3u);
}

TEST_F(Sondes, FocusBorneA1Plus400Plus1Requetes) {
    Element e = chaine({"AXWindow"});
    for (int i = 0; i < 450; ++i) e = bureau.enfant(e, "AXGroup");
    bureau.fixer(app, "AXFocusedUIElement", e);
    bureau.remettreCompteurs();
    EXPECT_FALSE(sonderParFocus(app));
    EXPECT_EQ(bureau.requetes(), 402u);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"test de focus — focus : AXGroup «  », aucun AXWebArea parmi ses parents"});
}

TEST_F(Sondes, TitreHostileDansLeCorps) {
    Element f = chaine({"AXWindow", "AXButton"});
    bureau.fixer(app, "AXFocusedUIElement", f);
    bureau.fixer(f, "AXTitle", std::string("\x01\x1b[31m\xff\xfe") + std::string(1 << 20, 'a'));
    sonderParFocus(app);
    ASSERT_EQ(lignes.size(), 1u);  // parsed back from the bytes written
    const std::string m = lignes[0]["message"];
    EXPECT_LT(m.size(), 200u);
    EXPECT_NE(m.find("…"), std::string::npos);
}

// --- The lineage ------------------------------------------------------------------------------

TEST(ValeurCourte, UneRenduParSorte) {
    struct Cas {
        ValeurOpt v;
        std::string rendu;
    };
    const Cas cas[] = {
        {std::nullopt, "nil"},
        {Valeur(ErreurAX{kAXErrorAttributeUnsupported}), "nil"},
        {Valeur("  deux\nmots  "), "« deux mots »"},
        {Valeur(std::string(50, 'y')), "« " + std::string(40, 'y') + "… »"},
        {Valeur(Url{"https://exemple.test/a"}), "https://exemple.test/a"},
        {Valeur(Url{""}), "url?"},
        {Valeur(Point{-3.7, 96.9}), "(-3,96)"},
        {Valeur(Taille{80.9, 24}), "80×24"},
        {Valeur(Rect{1, 2, 3, 4}), "<AXValue>"},
        {Valeur(Plage{0, 5}), "<AXValue>"},
        {Valeur(Tableau{Valeur(true), Valeur("a"), Valeur(Nombre{1})}), "[3]"},
        {Valeur(Tableau{}), "[0]"},
        {Valeur(true), "true"},
        {Valeur(false), "false"},
        {Valeur(Nombre{42}), "42"},
        {Valeur(Nombre{-0.5}), "-0.5"},
        {Valeur(Nombre{0.1}), "0.1"},
        {Valeur(ValeurAutre{"AXTextMarker"}), "AXTextMarker"},
    };
    for (const Cas& c : cas) EXPECT_EQ(valeurCourte(c.v), c.rendu);
}

TEST_F(Sondes, LigneeDUnBouton) {
    Element fenetre = chaine({"AXWindow"});
    Element bouton = bureau.enfant(fenetre, "AXButton", "Capturer");
    bureau.fixer(bouton, "AXEnabled", true);
    bureau.fixer(bouton, "AXPosition", Point{812, 96});
    bureau.fixer(bouton, "AXSize", Taille{80, 24});
    bureau.fixer(bouton, "AXWindow", fenetre);
    bureau.fixer(bouton, "AXTopLevelUIElement", fenetre);
    bureau.fixer(bouton, "AXVisibleChildren", Tableau{Valeur(fenetre)});
    bureau.fixer(bouton, "AXChildren", Tableau{});
    bureau.echecAttribut(bouton, "AXEnabled", kAXErrorCannotComplete);
    EXPECT_EQ(decrireLignee(bouton),
              "niveau 0 {Role=« AXButton » Title=« Capturer » Enabled=nil Position=(812,96) Size=80×24 "
              "VisibleChildren=[1]} ← niveau 1 {Role=« AXWindow »} ← niveau 2 {Role=« AXApplication »}");
}

TEST_F(Sondes, LigneeBorneeASixNiveaux) {
    Element e = chaine({"AXWindow", "AXGroup", "AXGroup", "AXGroup", "AXGroup", "AXGroup", "AXGroup", "AXButton"});
    bureau.remettreCompteurs();
    const std::string lignee = decrireLignee(e);
    EXPECT_EQ(bureau.requetes(), 18u);
    EXPECT_NE(lignee.find("niveau 5 {"), std::string::npos);
    EXPECT_EQ(lignee.find("niveau 6"), std::string::npos);
    // A cycle of parents ends there too.
    Element seul = bureau.nouvelElement(PID);
    bureau.fixer(seul, "AXParent", seul);
    EXPECT_EQ(decrireLignee(seul), "niveau 0 {} ← niveau 1 {} ← niveau 2 {} ← niveau 3 {} ← niveau 4 {} ← niveau 5 {}");
}

TEST_F(Sondes, LigneeSansNoms) {
    Element e = chaine({"AXWindow", "AXButton"});
    bureau.echecNoms(e, kAXErrorCannotComplete);
    EXPECT_EQ(decrireLignee(e), "");
    // The levels already written stand.
    Element groupe = chaine({"AXWindow", "AXGroup"});
    Element bouton = bureau.enfant(groupe, "AXButton");
    bureau.echecNoms(groupe, kAXErrorCannotComplete);
    EXPECT_EQ(decrireLignee(bouton), "niveau 0 {Role=« AXButton »}");
}

// --- The point probe --------------------------------------------------------------------------

class SondePoint : public Sondes {
protected:
    // The bar lies at y 50 to 80 and x 100 to 500: the column is x = 300 from y = 104.
    void SetUp() override {
        Sondes::SetUp();
        fenetre = chaine({"AXWindow"});
        barre = bureau.enfant(fenetre, "AXTextField");
        bureau.fixer(barre, "AXPosition", Point{100, 50});
        bureau.fixer(barre, "AXSize", Taille{400, 30});
    }
    Ancres ancres(std::optional<double> hautStatut = std::nullopt) {
        Ancres a{barre, nullptr};
        if (hautStatut) {
            a.statut = bureau.enfant(fenetre, "AXButton", "≡ statut");
            bureau.fixer(a.statut, "AXPosition", Point{100, *hautStatut});
            bureau.fixer(a.statut, "AXSize", Taille{30, 30});
        }
        return a;
    }
    // An element of role `role` placed over the ordinates [debut, fin) of the column.
    Element placer(const std::string& role, double debut, double fin, const std::string& titre = "") {
        Element e = bureau.enfant(fenetre, role, titre);
        bureau.placer(e, Rect{0, debut, 1000, fin - debut});
        return e;
    }
    uint64_t pointsSondes() const { return bureau.requetes(BureauSimule::Requete::elementALaPosition); }

    Element fenetre, barre;
};

TEST_F(SondePoint, SansAncreNiCadre) {
    EXPECT_FALSE(sonderParPoint(Ancres{}));
    EXPECT_FALSE(sonderParPoint(Ancres{}));
    bureau.retirer(barre, "AXSize");
    EXPECT_FALSE(sonderParPoint(ancres()));
    EXPECT_FALSE(sonderParPoint(ancres()));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "test de position — barre d'adresse du panneau introuvable dans l'arbre (pas de "
                              "bouton « Capturer » précédé d'un champ)",
                              "test de position — AXPosition/AXSize illisibles sur la barre d'adresse"}));
    EXPECT_EQ(pointsSondes(), 0u);
}

// A bar whose position or size lies outside the screen coordinates is a bar without a frame:
// no point is probed from it.
TEST_F(SondePoint, CadreHorsDesCoordonneesDEcran) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), infini = std::numeric_limits<double>::infinity();
    const struct {
        const char* nom;
        const char* attribut;
        Valeur valeur;
        bool illisible;
    } cas[] = {
        {"abscisse non finie", "AXPosition", Point{nan, 80}, true},
        {"ordonnée infinie", "AXPosition", Point{100, -infini}, true},
        {"largeur au-delà de 2³¹", "AXSize", Taille{2147483649.0, 28}, true},
        {"hauteur de 1e300", "AXSize", Taille{900, 1e300}, true},
        {"origine à la limite", "AXPosition", Point{-2147483648.0, 80}, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        etat.dernierPoint.reset();
        bureau.fixer(barre, "AXPosition", Point{100, 50});
        bureau.fixer(barre, "AXSize", Taille{400, 30});
        bureau.fixer(barre, c.attribut, c.valeur);
        bureau.remettreCompteurs();
        EXPECT_FALSE(sonderParPoint(ancres()));
        auto m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0] == "test de position — AXPosition/AXSize illisibles sur la barre d'adresse", c.illisible)
            << m[0];
        EXPECT_EQ(pointsSondes() == 0, c.illisible);
    }
}

TEST_F(SondePoint, EtendueDeLaColonne) {
    struct Cas {
        const char* nom;
        std::optional<double> hautStatut;
        uint64_t points;
        std::string debutCorps;
        std::string dernier;  // the last entry of the hit list
    };
    const std::string rien = ":kAXErrorNoValue (-25212)";
    const Cas cas[] = {
        {"sans statut", std::nullopt, 19, "aucune zone web entre y=104 et y=780 (x=300) ; touché : 104" + rien,
         "752" + rien},
        {"statut à 1000 sous la barre", 1080.0, 24, "aucune zone web entre y=104 et y=1080 (x=300) ; touché : 104",
         "932" + rien},
        {"statut à 36 sous la barre", 116.0, 0, "aucune zone web entre y=104 et y=116 (x=300) ; touché : ", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        etat.dernierPoint.reset();
        Ancres a = ancres(c.hautStatut);
        bureau.remettreCompteurs();
        EXPECT_FALSE(sonderParPoint(a));
        EXPECT_EQ(pointsSondes(), c.points);
        auto m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].rfind("test de position — " + c.debutCorps, 0), 0u) << m[0];
        EXPECT_TRUE(m[0].ends_with(c.dernier)) << m[0];
    }
}

TEST_F(SondePoint, ZoneSousLeTroisiemePoint) {
    Element zone = placer("AXWebArea", 170, 600);
    Element texteZone = bureau.enfant(zone, "AXStaticText");
    bureau.placer(texteZone, Rect{0, 170, 1000, 100});
    placer("AXButton", 100, 176, "OK");
    for (int fois = 0; fois < 2; ++fois) {
        auto trouvee = sonderParPoint(ancres());
        ASSERT_TRUE(trouvee);
        EXPECT_TRUE(memeElement(trouvee->element, zone));
        EXPECT_EQ(trouvee->chemin, "sous le panneau (300, 176) › AXWebArea › AXStaticText");
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"test de position — point (300, 176) : zone web trouvée — "
                                                   "AXWebArea › AXStaticText ; avant : 104:AXButton« OK », "
                                                   "140:AXButton« OK »"});
}

TEST_F(SondePoint, EntreesDesPointsTouches) {
    placer("AXWebArea", 104 + 36 * 4, 2000);  // so that the scan stops after four entries
    bureau.placerSansElement(Rect{0, 100, 1000, 10});
    placer("AXGroup", 130, 150);
    Element decrit = placer("AXImage", 170, 190);
    bureau.fixer(decrit, "AXDescription", "  logo  ");
    Element fige = bureau.enfant(bureau.application(PID + 1), "AXButton");
    bureau.placer(fige, Rect{0, 210, 1000, 10});
    bureau.figer(PID + 1, true);
    sonderParPoint(ancres());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"test de position — point (300, 248) : zone web trouvée — AXWebArea ; avant : "
                                       "104:kAXErrorSuccess (0), 140:AXGroup«  », 176:AXImage« logo », "
                                       "212:kAXErrorCannotComplete (-25204)"});
}

TEST_F(SondePoint, LigneeSousInspecter) {
    reglages.inspecter = true;
    placer("AXGroup", 100, 110, "G");
    sonderParPoint(ancres(152));  // one point
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(
        m[0].ends_with(" ; touché : 104:AXGroup« G » niveau 0 {Role=« AXGroup » Title=« G »} ← niveau 1 "
                       "{Role=« AXWindow »} ← niveau 2 {Role=« AXApplication »}"))
        << m[0];
}

TEST_F(SondePoint, PremierPlanEtCoordonneesFractionnaires) {
    bureau.fixer(barre, "AXPosition", Point{0, -100});
    bureau.fixer(barre, "AXSize", Taille{1281.8, 55.5});
    etat.appSuivie = app;
    bureau.fixer(app, "AXFrontmost", true);
    Ancres a = ancres(4);  // one point, at y = -20.5
    sonderParPoint(a);
    sonderParPoint(a);
    bureau.fixer(app, "AXFrontmost", false);
    sonderParPoint(a);
    bureau.fixer(app, "AXFrontmost", Nombre{1});
    sonderParPoint(a);
    const std::string corps =
        "test de position — aucune zone web entre y=-20 et y=4 (x=640) ; touché : "
        "-20:kAXErrorNoValue (-25212) [Premiere au premier plan : ";
    EXPECT_EQ(messages(), (std::vector<std::string>{corps + "oui]", corps + "non]"}));
}

// --- The probes in the pass driver ------------------------------------------------------------

TEST_F(SondePoint, PiloteAdopteLaZoneDuFocusPuisCelleDuPoint) {
    // The walk does not see it: it is nobody's child.
    Element cachee = bureau.nouvelElement(PID);
    bureau.fixer(cachee, "AXRole", "AXWebArea");
    bureau.fixer(cachee, "AXParent", fenetre);
    Element champCache = bureau.enfant(cachee, "AXTextField");
    bureau.fixer(app, "AXFocusedUIElement", champCache);
    lancerPasse(app);
    ASSERT_EQ(etat.zones.size(), 1u);
    EXPECT_TRUE(memeElement(etat.zones[0].element, cachee));
    EXPECT_EQ(etat.zones[0].chemin, "élément au focus › AXWebArea › AXTextField");

    // Without the focus there, the point probe finds it under the bar.
    bureau.fixer(app, "AXFocusedUIElement", fenetre);
    bureau.placer(champCache, Rect{0, 100, 1000, 500});
    bureau.enfant(fenetre, "AXButton", "Capturer");
    lancerPasse(app);
    ASSERT_EQ(etat.zones.size(), 1u);
    EXPECT_EQ(etat.zones[0].chemin, "sous le panneau (300, 104) › AXWebArea › AXTextField");

    // With the panel followed, never the point probe.
    reglages.suivrePanneau = true;
    etat.zones.clear();
    bureau.remettreCompteurs();
    lancerPasse(app);
    EXPECT_TRUE(etat.zones.empty());
    EXPECT_EQ(pointsSondes(), 0u);
}

}  // namespace
}  // namespace tarmilo
