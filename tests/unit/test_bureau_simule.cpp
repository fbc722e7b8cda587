// The simulated desktop that the integration tests and benchmarks stand on.
#include "platform/simule/bureau_simule.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace tarmilo {
namespace {

constexpr int32_t PID = 501;

// The content of `v` when it holds a T; a failure and T{} otherwise.
template <typename T>
T de(const ValeurOpt& v) {
    if (v && v->si<T>()) return *v->si<T>();
    ADD_FAILURE() << "valeur absente ou d'une autre sorte";
    return T{};
}
Tableau tableau(const ValeurOpt& v) {
    if (v && v->tableau()) return *v->tableau();
    ADD_FAILURE() << "pas un tableau";
    return {};
}

class BureauSimuleTest : public ::testing::Test {
protected:
    BureauSimule bureau;
    Element app = bureau.application(PID);
    Element fenetre = bureau.enfant(app, "AXWindow", "Document");

    // The batch read of `noms`, as an array (empty when the request failed).
    Tableau lot(const Element& e, const std::vector<std::string>& noms, AXError attendu = 0) {
        ValeurOpt sortie;
        EXPECT_EQ(bureau.copierValeursMultiples(e, noms, sortie), attendu);
        if (attendu != 0) {
            EXPECT_FALSE(sortie);
            return {};
        }
        return tableau(sortie);
    }
    ValeurOpt lire(const Element& e, const std::string& nom, AXError attendu = 0) {
        ValeurOpt sortie;
        EXPECT_EQ(bureau.copierValeur(e, nom, sortie), attendu) << nom;
        EXPECT_EQ(sortie.has_value(), attendu == 0) << nom;
        return sortie;
    }
    std::vector<std::string> noms(const Element& e) {
        ValeurOpt sortie;
        EXPECT_EQ(bureau.copierNomsAttributs(e, sortie), 0);
        std::vector<std::string> resultat;
        for (const Valeur& v : tableau(sortie)) resultat.push_back(de<std::string>(v));
        return resultat;
    }
};

TEST_F(BureauSimuleTest, ChaqueReferenceEstNouvelleEtDesigneLeMemeNoeud) {
    Element app2 = bureau.application(PID);
    Element app3 = bureau.creerElementApplication(PID);
    EXPECT_NE(app2, app);
    EXPECT_NE(app3, app);
    EXPECT_TRUE(memeElement(app, app2));
    EXPECT_TRUE(memeElement(app, app3));

    Tableau enfants1 = tableau(lire(app, "AXChildren")), enfants2 = tableau(lire(app, "AXChildren"));
    ASSERT_EQ(enfants1.size(), 1u);
    ASSERT_EQ(enfants2.size(), 1u);
    Element lu1 = de<Element>(enfants1[0]), lu2 = de<Element>(enfants2[0]);
    EXPECT_NE(lu1, lu2);
    EXPECT_NE(lu1, fenetre);
    EXPECT_TRUE(memeElement(lu1, lu2));
    EXPECT_TRUE(memeElement(lu1, fenetre));

    Element parent = de<Element>(lire(fenetre, "AXParent"));
    EXPECT_NE(parent, app);
    EXPECT_TRUE(memeElement(parent, app));

    BureauSimule autre;
    EXPECT_FALSE(memeElement(fenetre, app));
    EXPECT_FALSE(memeElement(autre.application(PID), app));
    EXPECT_FALSE(memeElement(bureau.application(PID + 1), app));
    EXPECT_FALSE(memeElement(bureau.systeme(), app));
    EXPECT_TRUE(memeElement(bureau.systeme(), bureau.creerElementSysteme()));
}

TEST_F(BureauSimuleTest, EnfantPorteRoleTitreParentEtSuitSesAines) {
    Element groupe = bureau.enfant(app, "AXGroup");
    EXPECT_EQ(noms(fenetre), (std::vector<std::string>{"AXRole", "AXTitle", "AXParent"}));
    EXPECT_EQ(noms(groupe), (std::vector<std::string>{"AXRole", "AXParent"}));
    EXPECT_EQ(noms(app), (std::vector<std::string>{"AXRole", "AXChildren"}));
    Tableau v = lot(app, {"AXRole", "AXChildren"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(de<std::string>(v[0]), "AXApplication");
    Tableau enfants = tableau(v[1]);
    ASSERT_EQ(enfants.size(), 2u);
    EXPECT_TRUE(memeElement(de<Element>(enfants[0]), fenetre));
    EXPECT_TRUE(memeElement(de<Element>(enfants[1]), groupe));

    // A list read or handed in earlier never changes under its holder.
    Valeur tenue = Tableau{fenetre};
    bureau.fixer(app, "AXChildren", tenue);
    bureau.enfant(app, "AXGroup");
    bureau.enfant(app, "AXGroup");
    EXPECT_EQ(tableau(tenue).size(), 1u);
    EXPECT_EQ(enfants.size(), 2u);
    EXPECT_EQ(tableau(lire(app, "AXChildren")).size(), 3u);
}

TEST_F(BureauSimuleTest, LesAttributsGardentLeurOrdre) {
    Element e = bureau.nouvelElement(PID);
    EXPECT_TRUE(noms(e).empty());
    bureau.fixer(e, "A", "1");
    bureau.fixer(e, "B", "2");
    bureau.fixer(e, "C", "3");
    bureau.fixer(e, "B", "nouveau");
    EXPECT_EQ(noms(e), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(de<std::string>(lire(e, "B")), "nouveau");
    bureau.retirer(e, "A");
    lire(e, "A", kAXErrorAttributeUnsupported);
    bureau.fixer(e, "A", "encore");
    EXPECT_EQ(noms(e), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(BureauSimuleTest, LotRepondParPositionEtSignaleLesAbsents) {
    bureau.fixer(fenetre, "AXPosition", Point{3, 4});
    Tableau v = lot(fenetre, {"AXPosition", "AXInconnu", "AXTitle", "AXPosition"});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(de<Point>(v[0]).y, 4);
    EXPECT_EQ(de<ErreurAX>(v[1]).code, kAXErrorAttributeUnsupported);
    EXPECT_EQ(de<std::string>(v[2]), "Document");
    EXPECT_EQ(de<Point>(v[3]).x, 3);
    EXPECT_TRUE(lot(fenetre, {}).empty());
    lire(fenetre, "AXInconnu", kAXErrorAttributeUnsupported);
}

TEST_F(BureauSimuleTest, ToutesLesSortesDeValeurAllerRetour) {
    using Test = std::function<bool(const Valeur&)>;
    const std::vector<std::pair<Valeur, Test>> cas = {
        {"texte", [](const Valeur& v) { return de<std::string>(v) == "texte"; }},
        {Url{"https://a.b/c"}, [](const Valeur& v) { return de<Url>(v).absolue == "https://a.b/c"; }},
        {Nombre{2.5}, [](const Valeur& v) { return de<Nombre>(v).valeur == 2.5; }},
        {false, [](const Valeur& v) { return v.si<bool>() && !*v.si<bool>(); }},
        {Taille{5, 6}, [](const Valeur& v) { return de<Taille>(v).hauteur == 6; }},
        {Rect{1, 2, 3, 4}, [](const Valeur& v) { return de<Rect>(v).largeur == 3; }},
        {Plage{7, 8}, [](const Valeur& v) { return de<Plage>(v).longueur == 8; }},
        {ErreurAX{kAXErrorNoValue}, [](const Valeur& v) { return de<ErreurAX>(v).code == kAXErrorNoValue; }},
        {ValeurAutre{"AXTextMarker"}, [](const Valeur& v) { return de<ValeurAutre>(v).type == "AXTextMarker"; }},
        {Tableau{Nombre{1}, Tableau{"x"}},
         [](const Valeur& v) {
             Tableau t = tableau(v);
             return t.size() == 2 && tableau(t[1]).size() == 1 && de<std::string>(tableau(t[1])[0]) == "x";
         }},
        {Tableau{Valeur(Tableau{app})},  // a Tableau of one Tableau would be a copy of it
         [this](const Valeur& v) {
             Tableau t = tableau(v);
             Tableau dedans = t.empty() ? Tableau{} : tableau(t[0]);
             Element lu = dedans.empty() ? nullptr : de<Element>(dedans[0]);
             return lu != app && memeElement(lu, app);
         }},
    };
    for (size_t i = 0; i < cas.size(); ++i) {
        bureau.fixer(fenetre, "AXValue", cas[i].first);
        ValeurOpt v = lire(fenetre, "AXValue");
        ASSERT_TRUE(v) << i;
        ASSERT_EQ(v->contenu.index(), cas[i].first.contenu.index()) << i;
        EXPECT_TRUE(cas[i].second(*v)) << i;
    }
}

// Every request on an element meets the failures injected on it, with the same code.
TEST_F(BureauSimuleTest, PannesInjecteesSurToutesLesRequetes) {
    struct Cas {
        const char* nom;
        std::function<Element(BureauSimule&, Element)> preparer;  // gives the element to ask
        AXError code;
    };
    const std::vector<Cas> cas = {
        {"aucune", [](BureauSimule&, Element e) { return e; }, kAXErrorSuccess},
        {"requete",
         [](BureauSimule& b, Element e) {
             b.echecRequete(e, kAXErrorFailure);
             return e;
         },
         kAXErrorFailure},
        {"requete levee",
         [](BureauSimule& b, Element e) {
             b.echecRequete(e, kAXErrorFailure);
             b.echecRequete(e, 0);
             return e;
         },
         kAXErrorSuccess},
        {"detruit",
         [](BureauSimule& b, Element e) {
             b.detruire(e);
             return e;
         },
         kAXErrorInvalidUIElement},
        {"fige",
         [](BureauSimule& b, Element e) {
             b.figer(PID, true);
             return e;
         },
         kAXErrorCannotComplete},
        {"degele",
         [](BureauSimule& b, Element e) {
             b.figer(PID, true);
             b.figer(PID, false);
             return e;
         },
         kAXErrorSuccess},
        {"termine",
         [](BureauSimule& b, Element e) {
             b.terminer(PID);
             return e;
         },
         kAXErrorInvalidUIElement},
        {"acces retire",
         [](BureauSimule& b, Element e) {
             b.retirerAcces(true);
             return e;
         },
         kAXErrorAPIDisabled},
        {"acces rendu",
         [](BureauSimule& b, Element e) {
             b.retirerAcces(true);
             b.retirerAcces(false);
             return e;
         },
         kAXErrorSuccess},
        {"acces retire l'emporte",
         [](BureauSimule& b, Element e) {
             b.detruire(e);
             b.retirerAcces(true);
             return e;
         },
         kAXErrorAPIDisabled},
        {"pid inconnu", [](BureauSimule& b, Element) { return b.creerElementApplication(999); },
         kAXErrorCannotComplete},
        {"pid inconnu puis lance",
         [](BureauSimule& b, Element) {
             Element e = b.creerElementApplication(999);
             b.application(999);
             return e;
         },
         kAXErrorSuccess},
        {"reference etrangere",
         [](BureauSimule&, Element) {
             static BureauSimule autre;
             return autre.application(PID);
         },
         kAXErrorIllegalArgument},
    };
    for (const Cas& c : cas) {
        BureauSimule b;
        Element e = c.preparer(b, b.enfant(b.application(PID), "AXWindow", "W"));
        ValeurOpt sortie;
        int32_t pid = -1;
        EXPECT_EQ(b.copierValeursMultiples(e, {"AXRole"}, sortie), c.code) << c.nom;
        EXPECT_EQ(sortie.has_value(), c.code == 0) << c.nom;
        EXPECT_EQ(b.copierValeur(e, "AXRole", sortie), c.code) << c.nom;
        EXPECT_EQ(sortie.has_value(), c.code == 0) << c.nom;
        EXPECT_EQ(b.copierNomsAttributs(e, sortie), c.code) << c.nom;
        EXPECT_EQ(b.ecrireValeur(e, "AXFocused", true), c.code) << c.nom;
        EXPECT_EQ(b.pidDeElement(e, pid), c.code) << c.nom;
    }
}

TEST_F(BureauSimuleTest, PanneDUnAttributSeulement) {
    bureau.echecAttribut(fenetre, "AXTitle", kAXErrorNoValue);
    Tableau v = lot(fenetre, {"AXRole", "AXTitle"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(de<std::string>(v[0]), "AXWindow");
    EXPECT_EQ(de<ErreurAX>(v[1]).code, kAXErrorNoValue);
    lire(fenetre, "AXTitle", kAXErrorNoValue);
    EXPECT_EQ(noms(fenetre).size(), 3u);
    bureau.echecAttribut(fenetre, "AXTitle", 0);
    EXPECT_EQ(de<std::string>(lire(fenetre, "AXTitle")), "Document");
}

TEST_F(BureauSimuleTest, PanneDeLaListeDesNomsSeulement) {
    bureau.echecNoms(app, kAXErrorFailure);
    ValeurOpt sortie;
    EXPECT_EQ(bureau.copierNomsAttributs(app, sortie), kAXErrorFailure);
    EXPECT_FALSE(sortie);
    EXPECT_EQ(bureau.ecrireValeur(app, "AXManualAccessibility", true), 0);
    lire(app, "AXRole");
}

TEST_F(BureauSimuleTest, LotRemplaceRenduTelQuel) {
    bureau.remplacerLot(fenetre, Valeur(Tableau{"seul"}));
    Tableau v = lot(fenetre, {"AXRole", "AXTitle", "AXChildren"});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(de<std::string>(v[0]), "seul");
    bureau.remplacerLot(fenetre, std::nullopt);
    ValeurOpt sortie = Valeur("avant");
    EXPECT_EQ(bureau.copierValeursMultiples(fenetre, {"AXRole"}, sortie), 0);
    EXPECT_FALSE(sortie);
    bureau.retablirLot(fenetre);
    EXPECT_EQ(lot(fenetre, {"AXRole", "AXTitle"}).size(), 2u);
}

TEST_F(BureauSimuleTest, UneApplicationFigeeCouteSonDelai) {
    struct Cas {
        float surSysteme, surApplication, surElement;
        double attendu;
    };
    // The element's own timeout, else the global one set on the system-wide element: the
    // application element's own does not reach its window.
    for (const Cas& c : std::vector<Cas>{
             {0, 0, 0, 6.0}, {1, 0, 0, 1.0}, {1, 0.2f, 0, 1.0}, {0, 0.2f, 0, 6.0}, {1, 0.2f, 0.5f, 0.5f}}) {
        BureauSimule b;
        Element e = b.enfant(b.application(PID), "AXWindow");
        if (c.surSysteme) b.fixerDelaiMessages(b.systeme(), c.surSysteme);
        if (c.surApplication) b.fixerDelaiMessages(b.application(PID), c.surApplication);
        if (c.surElement) b.fixerDelaiMessages(e, c.surElement);
        b.figer(PID, true);
        double avant = b.maintenant();
        ValeurOpt sortie;
        EXPECT_EQ(b.copierValeur(e, "AXRole", sortie), kAXErrorCannotComplete);
        EXPECT_DOUBLE_EQ(b.maintenant() - avant, c.attendu);
    }
    // Other applications still answer, at no cost.
    Element autre = bureau.application(PID + 1);
    bureau.figer(PID, true);
    double avant = bureau.maintenant();
    lire(autre, "AXRole");
    EXPECT_EQ(bureau.maintenant(), avant);
}

TEST_F(BureauSimuleTest, AvantRequetePeutFigerEnCoursDeParcours) {
    int vues = 0;
    bureau.avantRequete = [&](const Element& e) {
        ++vues;
        ValeurOpt ignore;
        bureau.copierValeur(e, "AXRole", ignore);  // not seen again
        if (vues == 3) bureau.figer(PID, true);
    };
    std::vector<AXError> codes;
    for (int i = 0; i < 4; ++i) {
        ValeurOpt sortie;
        codes.push_back(bureau.copierValeursMultiples(fenetre, {"AXRole"}, sortie));
    }
    EXPECT_EQ(codes, (std::vector<AXError>{0, 0, kAXErrorCannotComplete, kAXErrorCannotComplete}));
    EXPECT_EQ(vues, 4);
}

TEST_F(BureauSimuleTest, ElementALaPosition) {
    Element dessous = bureau.enfant(fenetre, "AXGroup");
    Element dessus = bureau.enfant(fenetre, "AXButton");
    bureau.placer(dessous, Rect{0, 0, 100, 100});
    bureau.placer(dessus, Rect{50, 50, 10, 10});
    auto touche = [&](float x, float y, AXError attendu = 0) {
        Element sortie;
        EXPECT_EQ(bureau.copierElementALaPosition(bureau.systeme(), x, y, sortie), attendu) << x << "," << y;
        EXPECT_EQ(sortie != nullptr, attendu == 0);
        return sortie;
    };
    EXPECT_TRUE(memeElement(touche(55, 55), dessus));
    EXPECT_TRUE(memeElement(touche(10, 10), dessous));
    EXPECT_TRUE(memeElement(touche(60, 55), dessous));  // right edge excluded
    touche(100, 5, kAXErrorNoValue);
    bureau.placer(dessous, Rect{40, 40, 30, 30});  // placed again: on top, old frame gone
    EXPECT_TRUE(memeElement(touche(55, 55), dessous));
    touche(10, 10, kAXErrorNoValue);
    bureau.detruire(dessous);
    EXPECT_TRUE(memeElement(touche(55, 55), dessus));
    touche(45, 45, kAXErrorNoValue);
    bureau.figer(PID, true);
    touche(55, 55, kAXErrorCannotComplete);
    bureau.retirerAcces(true);
    touche(55, 55, kAXErrorAPIDisabled);
}

TEST_F(BureauSimuleTest, EcrituresNoteesAvecLeurCode) {
    bureau.resultatEcriture("AXManualAccessibility", kAXErrorAttributeUnsupported);
    EXPECT_EQ(bureau.ecrireValeur(app, "AXEnhancedUserInterface", true), 0);
    EXPECT_EQ(bureau.ecrireValeur(app, "AXManualAccessibility", true), kAXErrorAttributeUnsupported);
    bureau.figer(PID, true);
    EXPECT_EQ(bureau.ecrireValeur(app, "AXEnhancedUserInterface", false), kAXErrorCannotComplete);
    const auto& e = bureau.ecritures();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(memeElement(e[0].element, app));
    EXPECT_EQ(e[0].nom, "AXEnhancedUserInterface");
    EXPECT_EQ(de<bool>(e[0].valeur), true);
    EXPECT_EQ(e[1].code, kAXErrorAttributeUnsupported);
    EXPECT_EQ(e[2].code, kAXErrorCannotComplete);
    bureau.figer(PID, false);
    EXPECT_EQ(noms(app), (std::vector<std::string>{"AXRole", "AXChildren"}));  // writes change nothing
}

TEST_F(BureauSimuleTest, ProcessusEtSignalNul) {
    bureau.ajouterProcessus(30, "/A.app/Contents/MacOS/A");
    bureau.ajouterProcessus(10, std::nullopt);
    bureau.ajouterProcessus(20, "/B");
    EXPECT_EQ(bureau.listerPids(), (std::vector<int32_t>{30, 10, 20}));
    EXPECT_EQ(bureau.cheminExecutable(30), "/A.app/Contents/MacOS/A");
    EXPECT_EQ(bureau.cheminExecutable(10), std::nullopt);
    EXPECT_EQ(bureau.cheminExecutable(99), std::nullopt);
    EXPECT_EQ(bureau.signalNul(10), 0);
    bureau.retirerProcessus(10);
    EXPECT_EQ(bureau.listerPids(), (std::vector<int32_t>{30, 20}));
    EXPECT_EQ(bureau.signalNul(10), ESRCH);
    bureau.terminer(30);
    EXPECT_EQ(bureau.listerPids(), (std::vector<int32_t>{20}));
    EXPECT_EQ(bureau.signalNul(30), ESRCH);
}

TEST_F(BureauSimuleTest, BundlesEtLecturesDIdentifiant) {
    bureau.ajouterBundle("/A.app", "com.a", "/A.app/Contents/MacOS/A");
    bureau.ajouterBundle("/SansId.app", std::nullopt, std::nullopt);
    EXPECT_EQ(bureau.identifiantDeBundle("/A.app"), "com.a");
    EXPECT_EQ(bureau.identifiantDeBundle("/A.app"), "com.a");
    EXPECT_EQ(bureau.identifiantDeBundle("/SansId.app"), std::nullopt);
    EXPECT_EQ(bureau.identifiantDeBundle("/Absent.app"), std::nullopt);
    EXPECT_EQ(bureau.executableDeBundle("/A.app"), "/A.app/Contents/MacOS/A");
    EXPECT_EQ(bureau.executableDeBundle("/SansId.app"), std::nullopt);
    EXPECT_EQ(bureau.lecturesIdentifiant("/A.app"), 2);
    EXPECT_EQ(bureau.lecturesIdentifiant("/SansId.app"), 1);
    EXPECT_EQ(bureau.lecturesIdentifiant("/Absent.app"), 1);
    EXPECT_EQ(bureau.lecturesIdentifiant("/Jamais.app"), 0);
}

TEST_F(BureauSimuleTest, ResolutionDesLiens) {
    bureau.lien("/usr/bin/a", "/opt/A.app/Contents/MacOS/A");
    bureau.lien("/Applications", "/Volumes/D/Applications");
    bureau.lien("/x", "/y");
    bureau.lien("/y", "/z");
    bureau.lien("/boucle1", "/boucle2");
    bureau.lien("/boucle2", "/boucle1");
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"/sans/lien", "/sans/lien"},
        {"", ""},
        {"/usr/bin/a", "/opt/A.app/Contents/MacOS/A"},
        {"/usr/bin/ab", "/usr/bin/ab"},
        {"/Applications/B.app/Contents/MacOS/B", "/Volumes/D/Applications/B.app/Contents/MacOS/B"},
        {"/x/f", "/z/f"},
        {"/boucle1/f", "/boucle1/f"},
    };
    for (const auto& [chemin, attendu] : cas) EXPECT_EQ(bureau.resoudreLiens(chemin), attendu) << chemin;
}

TEST_F(BureauSimuleTest, HorlogeConfianceEtCompteurs) {
    EXPECT_EQ(bureau.maintenant(), 1'000'000.0);
    bureau.avancer(2.5);
    EXPECT_EQ(bureau.maintenant(), 1'000'002.5);
    bureau.fixerHeure(10);
    EXPECT_EQ(bureau.maintenant(), 10);

    EXPECT_TRUE(bureau.processusDeConfiance());
    bureau.fixerConfiance(false);
    EXPECT_FALSE(bureau.processusDeConfiance());

    bureau.remettreCompteurs();
    lot(app, {"AXRole"});
    lot(fenetre, {"AXRole"});
    lire(app, "AXRole");
    int32_t pid = 0;
    EXPECT_EQ(bureau.pidDeElement(fenetre, pid), 0);
    EXPECT_EQ(pid, PID);
    EXPECT_EQ(bureau.requetes(BureauSimule::Requete::valeursMultiples), 2u);
    EXPECT_EQ(bureau.requetes(BureauSimule::Requete::valeur), 1u);
    EXPECT_EQ(bureau.requetes(BureauSimule::Requete::pid), 1u);
    EXPECT_EQ(bureau.requetes(BureauSimule::Requete::ecriture), 0u);
    EXPECT_EQ(bureau.requetes(), 4u);
}

TEST_F(BureauSimuleTest, UnPidReutiliseDonneUneNouvelleApplication) {
    bureau.ajouterProcessus(PID, "/A.app/Contents/MacOS/A");
    bureau.reutiliserPid(PID);
    EXPECT_EQ(bureau.signalNul(PID), ESRCH) << "the old process has ended";
    lot(app, {"AXRole"}, kAXErrorInvalidUIElement);
    lot(fenetre, {"AXRole"}, kAXErrorInvalidUIElement);

    bureau.ajouterProcessus(PID, "/A.app/Contents/MacOS/A");
    Element nouvelle = bureau.application(PID);
    EXPECT_FALSE(memeElement(nouvelle, app));
    EXPECT_TRUE(memeElement(bureau.creerElementApplication(PID), nouvelle));
    EXPECT_EQ(de<std::string>(lot(nouvelle, {"AXRole"})[0]), "AXApplication");
    EXPECT_TRUE(noms(nouvelle) == std::vector<std::string>{"AXRole"}) << "none of the old application's attributes";
    int32_t pid = 0;
    EXPECT_EQ(bureau.pidDeElement(nouvelle, pid), 0);
    EXPECT_EQ(pid, PID);
    lot(fenetre, {"AXRole"}, kAXErrorInvalidUIElement);
}

TEST_F(BureauSimuleTest, RequetesRefuseesCompteesParCode) {
    Element autre = bureau.enfant(app, "AXGroup");
    bureau.detruire(fenetre);
    bureau.echecRequete(autre, kAXErrorCannotComplete);
    bureau.echecAttribut(app, "AXTitle", kAXErrorNoValue);
    bureau.remettreCompteurs();
    lot(fenetre, {"AXRole"}, kAXErrorInvalidUIElement);
    lire(fenetre, "AXRole", kAXErrorInvalidUIElement);
    lot(autre, {"AXRole"}, kAXErrorCannotComplete);
    lire(app, "AXTitle", kAXErrorNoValue);
    lot(app, {"AXTitle"});
    EXPECT_EQ(bureau.refusees(kAXErrorInvalidUIElement), 2u);
    EXPECT_EQ(bureau.refusees(kAXErrorCannotComplete), 1u);
    EXPECT_EQ(bureau.refusees(kAXErrorNoValue), 0u) << "a failed attribute is no refused request";

    bureau.figer(PID, true);
    bureau.placer(app, Rect{0, 0, 10, 10});
    Element touche;
    EXPECT_EQ(bureau.copierElementALaPosition(bureau.systeme(), 5, 5, touche), kAXErrorCannotComplete);
    EXPECT_EQ(bureau.refusees(kAXErrorCannotComplete), 2u) << "the hit test waited for the frozen application";
    bureau.remettreCompteurs();
    EXPECT_EQ(bureau.refusees(kAXErrorInvalidUIElement), 0u);
}

}  // namespace
}  // namespace tarmilo
