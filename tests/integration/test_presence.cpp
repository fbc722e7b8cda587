// Finding the watched process over the simulated desktop: which processes qualify, the bundle
// identifier cache, a process id taken over by another program, and the enhanced interface's
// "info" line at adoption, and the enhanced interface switched back where it was found off.
#include <functional>

#include "bureau_test.h"
#include "target/interface_enrichie.h"
#include "target/presence.h"

namespace tarmilo {
namespace {

const std::string BUNDLE_EX = "/Applications/Exemple.app";
const std::string EXE = BUNDLE_EX + "/Contents/MacOS/exemple";

class Presence : public BureauTest {
protected:
    void neuf() {
        bureau = BureauSimule{};
        reglages.bundles = {BUNDLE};
        reinitialiserEtat();
    }
    // The application of `pid` followed, both attributes of its enhanced interface off.
    Element suivreEteinte(int32_t pid) {
        neuf();
        Element app = lancer(pid);
        bureau.fixer(app, "AXEnhancedUserInterface", Valeur(false));
        bureau.fixer(app, "AXManualAccessibility", Valeur(false));
        verifierPresence();
        EXPECT_EQ(etat.pidSuivi, pid);
        return app;
    }
    // The attributes written false to `app` since the `depuis`-th write.
    std::vector<std::string> eteints(const Element& app, size_t depuis) const {
        std::vector<std::string> noms;
        for (size_t i = depuis; i < bureau.ecritures().size(); ++i) {
            const auto& e = bureau.ecritures()[i];
            EXPECT_TRUE(memeElement(e.element, app)) << e.nom;
            if (e.valeur.si<bool>() && !*e.valeur.si<bool>()) noms.push_back(e.nom);
        }
        return noms;
    }
};

TEST_F(Presence, ProcessusRetenus) {
    using Preparer = std::function<void(BureauSimule&)>;
    auto bundleEx = [](BureauSimule& b) { b.ajouterBundle(BUNDLE_EX, BUNDLE, EXE); };
    const std::string inner = "/A/Outer.app/Contents/MacOS/Inner.app";
    const std::string remplace = "/A/X\xEF\xBF\xBD.app";  // the path with U+FFFD in place of 0xFF
    struct Cas {
        const char* nom;
        Preparer preparer;
        std::vector<int32_t> pids;
        std::vector<std::string> bundles = {BUNDLE};
    };
    const Cas cas[] = {
        {"exécutable principal",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.ajouterProcessus(100, EXE);
         },
         {100}},
        {"en ordre croissant",
         [&](BureauSimule& b) {
             bundleEx(b);
             for (int32_t pid : {300, 100, 200}) b.ajouterProcessus(pid, EXE);
         },
         {100, 200, 300}},
        {"autre exécutable du même bundle",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.ajouterProcessus(100, BUNDLE_EX + "/Contents/MacOS/aide");
         },
         {}},
        {"lien symbolique vers l'exécutable principal",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.lien(BUNDLE_EX + "/Contents/MacOS/raccourci", EXE);
             b.ajouterProcessus(100, BUNDLE_EX + "/Contents/MacOS/raccourci");
         },
         {100}},
        {"exécutable principal déclaré par un lien",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.lien(EXE, BUNDLE_EX + "/Contents/MacOS/vrai");
             b.ajouterProcessus(100, BUNDLE_EX + "/Contents/MacOS/vrai");
             b.ajouterProcessus(101, EXE);
         },
         {100, 101}},
        {"plusieurs identifiants suivis",
         [](BureauSimule& b) {
             for (const char* n : {"A", "B", "C"}) {
                 std::string chemin = std::string("/Applications/") + n + ".app";
                 b.ajouterBundle(chemin, std::string("org.") + n, chemin + "/Contents/MacOS/x");
             }
             b.ajouterProcessus(300, "/Applications/A.app/Contents/MacOS/x");
             b.ajouterProcessus(200, "/Applications/B.app/Contents/MacOS/x");
             b.ajouterProcessus(150, "/Applications/C.app/Contents/MacOS/x");
         },
         {200, 300},
         {"org.A", "org.B"}},
        {"identifiant d'une autre casse",
         [](BureauSimule& b) {
             b.ajouterBundle(BUNDLE_EX, "Org.Exemple.App", EXE);
             b.ajouterProcessus(100, EXE);
         },
         {}},
        {"chemin illisible",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.ajouterProcessus(100, std::nullopt);
             b.ajouterProcessus(101, EXE);
         },
         {101}},
        {"hors de tout bundle",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.lien("/usr/bin/exemple", EXE);
             b.ajouterProcessus(100, "/usr/bin/exemple");
             b.ajouterProcessus(101, BUNDLE_EX + "/Contents/MacOSX/exemple");
             b.ajouterProcessus(102, "");
         },
         {}},
        {"bundle inconnu ou sans exécutable",
         [](BureauSimule& b) {
             b.ajouterBundle(BUNDLE_EX, BUNDLE, std::nullopt);
             b.ajouterProcessus(100, EXE);
             b.ajouterProcessus(101, "/Applications/Inconnu.app/Contents/MacOS/exemple");
         },
         {}},
        {"bundle imbriqué : le plus profond compte",
         [&](BureauSimule& b) {
             b.ajouterBundle("/A/Outer.app", "org.outer", "/A/Outer.app/Contents/MacOS/outer");
             b.ajouterBundle(inner, BUNDLE, inner + "/Contents/MacOS/inner");
             b.ajouterProcessus(100, inner + "/Contents/MacOS/inner");
         },
         {100}},
        {"bundle imbriqué : l'englobant ne compte pas",
         [&](BureauSimule& b) {
             b.ajouterBundle("/A/Outer.app", "org.outer", inner + "/Contents/MacOS/inner");
             b.ajouterBundle(inner, "org.inner", inner + "/Contents/MacOS/inner");
             b.ajouterProcessus(100, inner + "/Contents/MacOS/inner");
         },
         {},
         {"org.outer"}},
        {"UTF-8 invalide remplacé",
         [&](BureauSimule& b) {
             b.ajouterBundle(remplace, BUNDLE, remplace + "/Contents/MacOS/x");
             b.ajouterProcessus(100, "/A/X\xFF.app/Contents/MacOS/x");
             b.ajouterProcessus(101, "\xFF\xFE\xC3/\x80.app/Contents/MacOS/\xE2\x82");
         },
         {100}},
        {"chemin coupé au premier octet nul",
         [&](BureauSimule& b) {
             bundleEx(b);
             b.ajouterProcessus(100, EXE + std::string("\0/reste", 7));
         },
         {100}},
        {"identifiants nuls ou négatifs",
         [&](BureauSimule& b) {
             bundleEx(b);
             for (int32_t pid : {0, -3, 7}) b.ajouterProcessus(pid, EXE);
         },
         {7}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        reglages.bundles = c.bundles;
        c.preparer(bureau);
        EXPECT_EQ(pidsDesBundles(), c.pids);
    }
}

TEST_F(Presence, UnBundleNEstOuvertQuUneFoisPourSonIdentifiant) {
    const std::string sans = "/Applications/Sans.app";
    bureau.ajouterBundle(sans, std::nullopt, sans + "/Contents/MacOS/x");
    bureau.ajouterProcessus(100, sans + "/Contents/MacOS/x");
    bureau.ajouterProcessus(101, sans + "/Contents/MacOS/x");
    lancer(200);
    for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(pidsDesBundles(), std::vector<int32_t>{200});
    EXPECT_EQ(bureau.lecturesIdentifiant(sans), 1);
    EXPECT_EQ(bureau.lecturesIdentifiant(BUNDLE_EX), 1);
    EXPECT_EQ(identifiantBundle(sans), std::nullopt);
    EXPECT_EQ(identifiantBundle(BUNDLE_EX), BUNDLE);
    EXPECT_EQ(bureau.lecturesIdentifiant(sans), 1);
}

TEST_F(Presence, IdentifiantReprisParUnAutreProgramme) {
    struct Cas {
        const char* nom;
        std::string nouveauChemin;  // of process 100
        bool autreInstance;         // process 200 of the watched bundle runs
        std::optional<int32_t> suivi;
        std::vector<std::string> lignes;
    };
    const Cas cas[] = {
        {"autre programme", "/usr/bin/autre", false, std::nullopt, {"absent"}},
        {"autre exécutable du bundle", BUNDLE_EX + "/Contents/MacOS/aide", false, std::nullopt, {"absent"}},
        {"autre programme, une autre instance tourne", "/usr/bin/autre", true, 200, {"info"}},
        {"même exécutable : toujours suivi", EXE, true, 100, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        lancer(100);
        verifierPresence();
        ASSERT_EQ(etat.pidSuivi, 100);
        Passe passe;
        passe.noeuds = 12;
        etat.dernierePasse = passe;
        etat.zones = {Zone{bureau.application(100), "x"}};
        etat.signature = std::vector<std::string>{"a"};
        etat.erreurPasse = "p";
        etat.erreurLecture = "l";
        nouvelles();

        if (c.autreInstance) lancer(200);
        bureau.ajouterProcessus(100, c.nouveauChemin);
        verifierPresence();
        EXPECT_EQ(etat.pidSuivi, c.suivi);
        EXPECT_EQ(types(nouvelles()), c.lignes);
        bool garde = c.suivi == 100;
        EXPECT_EQ(etat.zones.size(), garde ? 1u : 0u);
        EXPECT_EQ(etat.signature.has_value(), garde);
        EXPECT_EQ(etat.erreurPasse.has_value(), garde);
        EXPECT_EQ(etat.erreurLecture.has_value(), garde);
        EXPECT_EQ(etat.dernierePasse.noeuds, 12) << "the latest pass stays";
        if (c.suivi) {
            EXPECT_TRUE(memeElement(etat.appSuivie, bureau.application(*c.suivi)));
        } else {
            EXPECT_FALSE(etat.appSuivie);
        }
    }
}

// A process of the bundle with a lower id starts meanwhile: the followed one stays, and the
// process list is read again only once it no longer qualifies.
TEST_F(Presence, LeSuiviResteTantQuIlQualifieSansRelireLaListe) {
    lancer(100);
    verifierPresence();
    ASSERT_EQ(etat.pidSuivi, 100);
    const int listages = bureau.listages();
    lancer(50);
    for (int controle = 0; controle < 3; ++controle) verifierPresence();
    EXPECT_EQ(etat.pidSuivi, 100);
    EXPECT_EQ(bureau.listages(), listages);
    bureau.retirerProcessus(100);
    verifierPresence();
    EXPECT_EQ(etat.pidSuivi, 50);
    EXPECT_GT(bureau.listages(), listages);
}

TEST_F(Presence, AdoptionDemandeUnePasseEtOublieLeDiagnostic) {
    lancer(100);
    etat.passeDemandee = false;
    etat.signatureDiag = "R||1#2";
    verifierPresence();
    EXPECT_EQ(etat.pidSuivi, 100);
    EXPECT_TRUE(etat.passeDemandee);
    EXPECT_FALSE(etat.signatureDiag);
}

TEST_F(Presence, LigneDeLInterfaceEnrichie) {
    const std::string succes = "kAXErrorSuccess (0)";
    const std::string expire = "kAXErrorCannotComplete (-25204)";
    auto message = [](const std::string& enrichie, const std::string& manuelle, const std::string& noms,
                      const std::string& liste) {
        return "interface enrichie : AXEnhancedUserInterface " + enrichie + ", AXManualAccessibility " + manuelle +
               " ; attributs de l'application (" + noms + ") : " + liste;
    };
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> preparer;
        std::string message;
        double attente;  // seconds the three requests waited
    };
    const Cas cas[] = {
        {"tout accepté", {}, message(succes, succes, succes, "AXRole, AXTitle"), 0},
        {"second attribut refusé",
         [](BureauSimule& b, const Element&) {
             b.resultatEcriture("AXManualAccessibility", kAXErrorAttributeUnsupported);
         },
         message(succes, "kAXErrorAttributeUnsupported (-25205)", succes, "AXRole, AXTitle"), 0},
        {"liste des noms en échec", [](BureauSimule& b, const Element& a) { b.echecNoms(a, kAXErrorFailure); },
         message(succes, succes, "kAXErrorFailure (-25200)", ""), 0},
        // The batch read of both attributes, their two writes, the names.
        {"application figée", [](BureauSimule& b, const Element&) { b.figer(100, true); },
         message(expire, expire, expire, ""), 4 * double(DELAI_AX)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element app = lancer(100);
        bureau.fixer(app, "AXTitle", Valeur("Exemple"));
        if (c.preparer) c.preparer(bureau, app);
        nouvelles();
        double avant = bureau.maintenant();

        verifierPresence();
        auto l = nouvelles();
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].dump(), Json({{"type", "info"}, {"message", c.message}}).dump());
        EXPECT_NEAR(bureau.maintenant() - avant, c.attente, 1e-6) << "the application's timeout is DELAI_AX";
        ASSERT_EQ(bureau.ecritures().size(), 2u);
        EXPECT_EQ(bureau.ecritures()[0].nom, "AXEnhancedUserInterface");
        EXPECT_EQ(bureau.ecritures()[1].nom, "AXManualAccessibility");
        for (const auto& e : bureau.ecritures()) {
            EXPECT_TRUE(memeElement(e.element, app));
            ASSERT_TRUE(e.valeur.si<bool>());
            EXPECT_TRUE(*e.valeur.si<bool>());
        }
    }
}

// What tarmilo switched on where it was off is switched off again, once, when it ends; what was
// on, or whose read or write failed, is left as it is.
TEST_F(Presence, InterfaceEnrichieRendueCommeTrouvee) {
    const std::string enrichie = "AXEnhancedUserInterface", manuelle = "AXManualAccessibility";
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> preparer;
        std::vector<std::string> eteints;
    };
    const Cas cas[] = {
        {"les deux éteints",
         [&](BureauSimule& b, const Element& a) {
             b.fixer(a, enrichie, Valeur(false));
             b.fixer(a, manuelle, Valeur(false));
         },
         {enrichie, manuelle}},
        {"inconnus de l'application", {}, {enrichie, manuelle}},
        {"sans valeur",
         [&](BureauSimule& b, const Element& a) {
             b.echecAttribut(a, enrichie, kAXErrorNoValue);
             b.echecAttribut(a, manuelle, kAXErrorNoValue);
         },
         {enrichie, manuelle}},
        {"déjà allumés",
         [&](BureauSimule& b, const Element& a) {
             b.fixer(a, enrichie, Valeur(true));
             b.fixer(a, manuelle, Valeur(true));
         },
         {}},
        {"l'un allumé",
         [&](BureauSimule& b, const Element& a) {
             b.fixer(a, enrichie, Valeur(true));
             b.fixer(a, manuelle, Valeur(false));
         },
         {manuelle}},
        {"une lecture en échec",
         [&](BureauSimule& b, const Element& a) {
             b.echecAttribut(a, enrichie, kAXErrorFailure);
             b.fixer(a, manuelle, Valeur(false));
         },
         {manuelle}},
        {"une valeur d'une autre sorte",
         [&](BureauSimule& b, const Element& a) { b.fixer(a, enrichie, Valeur(Nombre{0})); },
         {manuelle}},
        {"une écriture refusée",
         [&](BureauSimule& b, const Element&) { b.resultatEcriture(manuelle, kAXErrorAttributeUnsupported); },
         {enrichie}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element app = lancer(100);
        if (c.preparer) c.preparer(bureau, app);
        verifierPresence();
        ASSERT_EQ(etat.pidSuivi, 100);
        const size_t apresAdoption = bureau.ecritures().size();
        eteindreInterfaceEnrichie();
        EXPECT_EQ(eteints(app, apresAdoption), c.eteints);
        const size_t apresFin = bureau.ecritures().size();
        eteindreInterfaceEnrichie();
        EXPECT_EQ(bureau.ecritures().size(), apresFin) << "switched off once";
    }
}

// Let go while it runs (its executable no longer readable), the application is left as it was
// found at once. One that ended is asked nothing then; what was switched on through it is
// switched off when tarmilo ends, as the session's switch of Linux outlives it.
TEST_F(Presence, InterfaceEnrichieRendueQuandLApplicationEstLachee) {
    Element app = suivreEteinte(100);
    bureau.retirerProcessus(100);
    bureau.ajouterProcessus(100, std::nullopt);
    size_t avant = bureau.ecritures().size();
    verifierPresence();
    EXPECT_FALSE(etat.pidSuivi);
    EXPECT_EQ(eteints(app, avant), (std::vector<std::string>{"AXEnhancedUserInterface", "AXManualAccessibility"}));
    avant = bureau.ecritures().size();
    eteindreInterfaceEnrichie();
    EXPECT_EQ(bureau.ecritures().size(), avant);

    app = suivreEteinte(100);
    bureau.terminer(100);
    avant = bureau.ecritures().size();
    verifierPresence();
    EXPECT_FALSE(etat.pidSuivi);
    EXPECT_EQ(bureau.ecritures().size(), avant) << "an application that ended is asked nothing";
    eteindreInterfaceEnrichie();
    EXPECT_EQ(eteints(app, avant), (std::vector<std::string>{"AXEnhancedUserInterface", "AXManualAccessibility"}));
}

// An application that does not answer when tarmilo ends costs one messaging timeout: the other
// attribute is left as it is.
TEST_F(Presence, InterfaceEnrichieSurUneApplicationFigeeCouteUnDelai) {
    Element app = suivreEteinte(100);
    bureau.figer(100, true);
    const size_t avant = bureau.ecritures().size();
    const double debut = bureau.maintenant();
    eteindreInterfaceEnrichie();
    EXPECT_NEAR(bureau.maintenant() - debut, double(DELAI_AX), 1e-6);
    EXPECT_EQ(bureau.ecritures().size(), avant + 1);
}

}  // namespace
}  // namespace tarmilo
