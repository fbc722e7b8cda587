// The pass driver over the simulated desktop: the known zones after a pass, the diagnostic
// line and its signature, the pass's error channel and the trust check it may trigger.
#include <functional>

#include "access/lecture.h"
#include "bureau_test.h"
#include "target/presence.h"
#include "zones/pilote.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100;

class Pilote : public BureauTest {
protected:
    // A window "W" holding a group that holds `n` static texts (levels 1, 2 and 3).
    void arbreSansZone(const Element& application, int n) {
        fenetre = bureau.enfant(application, "AXWindow", "W");
        groupe = bureau.enfant(fenetre, "AXGroup");
        textes.clear();
        for (int i = 0; i < n; ++i) textes.push_back(bureau.enfant(groupe, "AXStaticText"));
    }
    // A fresh desktop for one case of a table.
    void neuf() {
        bureau = BureauSimule{};
        reinitialiserEtat();
        app = bureau.application(PID);
    }
    std::vector<Json> diagnostics() {
        std::vector<Json> d;
        for (const Json& l : nouvelles())
            if (l["type"] == "diagnostic") d.push_back(l);
        return d;
    }

    Element app = lancer(PID);
    Element fenetre, groupe;
    std::vector<Element> textes;
};

TEST_F(Pilote, ZonesRemplaceesOuGardees) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element& app, const Element& fenetre)> preparer;
        std::vector<std::string> zones;  // known after the pass
        std::vector<std::string> lignes;
    };
    auto cinqExpirations = [](BureauSimule& b, const Element& fenetre) {
        for (int i = 0; i < 5; ++i) b.echecRequete(b.enfant(fenetre, "AXGroup"), kAXErrorCannotComplete);
    };
    const Cas cas[] = {
        {"passe sans erreur avec zone",
         [](BureauSimule& b, const Element&, const Element& f) { b.enfant(f, "AXWebArea", "neuve"); },
         {"neuve"},
         {}},
        {"passe sans erreur sans zone", [](BureauSimule&, const Element&, const Element&) {}, {}, {"diagnostic"}},
        {"passe interrompue après une zone",
         [&](BureauSimule& b, const Element&, const Element& f) {
             b.enfant(f, "AXWebArea", "neuve");
             cinqExpirations(b, f);
         },
         {"neuve"},
         {"erreur"}},
        {"passe interrompue sans zone",
         [&](BureauSimule& b, const Element&, const Element& f) { cinqExpirations(b, f); },
         {"ancienne"},
         {"erreur", "diagnostic"}},
        {"application illisible",
         [](BureauSimule& b, const Element& a, const Element&) { b.echecRequete(a, kAXErrorFailure); },
         {"ancienne"},
         {"erreur", "diagnostic"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        fenetre = bureau.enfant(app, "AXWindow");
        Element ancienne = bureau.nouvelElement(PID);
        bureau.fixer(ancienne, "AXTitle", Valeur("ancienne"));
        etat.zones = {Zone{ancienne, "ailleurs"}};
        c.preparer(bureau, app, fenetre);
        nouvelles();

        lancerPasse(app);
        EXPECT_EQ(titresDe(etat.zones), c.zones);
        EXPECT_EQ(types(nouvellesHorsSondes()), c.lignes);
    }
}

TEST_F(Pilote, LaPasseEstRetenueAvecSonHeureDeFin) {
    arbreSansZone(app, 2);
    etat.passeDemandee = true;
    double debut = bureau.monotone();
    bureau.avantRequete = [&](const Element&) { bureau.avancer(0.125); };
    lancerPasse(app);
    bureau.avantRequete = nullptr;
    EXPECT_EQ(etat.dernierePasse.noeuds, 5);
    EXPECT_EQ(etat.dernierePasse.ms, 750);
    EXPECT_NEAR(etat.dateDernierePasse, debut + 0.75, 1e-6);  // the Mac's clock counts whole ticks
    EXPECT_FALSE(etat.passeDemandee);
}

TEST_F(Pilote, LigneDiagnostic) {
    Element fenetre = bureau.enfant(app, "AXWindow", "Fenêtre");
    Element panneau = bureau.enfant(fenetre, "AXGroup");
    bureau.fixer(panneau, "AXDescription", Valeur("Panneau"));
    bureau.enfant(panneau, "AXButton", "OK");
    bureau.enfant(fenetre, "AXStaticText");
    bureau.fixer(app, "AXWindows", Tableau{fenetre});
    bureau.avantRequete = [&](const Element&) { bureau.avancer(0.125); };
    lancerPasse(app);
    bureau.avantRequete = nullptr;
    auto l = nouvellesHorsSondes();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].dump(), R"({"type":"diagnostic","noeuds":5,"ms":750,"tronque":false,"fenetres":1,"arbre":[)"
                           R"({"niv":1,"role":"AXWindow","libelle":"Fenêtre","enfants":2},)"
                           R"({"niv":2,"role":"AXGroup","libelle":"Panneau","enfants":1},)"
                           R"({"niv":2,"role":"AXStaticText","libelle":"","enfants":0}]})");
    EXPECT_EQ(etat.signatureDiag, "AXWindow|Fenêtre|2;AXGroup|Panneau|1;AXStaticText||0#5");
}

TEST_F(Pilote, SignatureDuDiagnostic) {
    arbreSansZone(app, 5);
    struct Etape {
        const char* nom;
        std::function<void()> changer;
        bool ecrite;
    };
    const Etape etapes[] = {
        {"première passe sans zone", [] {}, true},
        {"même image", [] {}, false},
        {"durée seule", [&] { bureau.avantRequete = [&](const Element&) { bureau.avancer(0.5); }; }, false},
        {"fenêtres seules",
         [&] {
             bureau.avantRequete = nullptr;
             bureau.fixer(app, "AXWindows", Tableau{fenetre});
         },
         false},
        {"tronquée seule (cinq expirations au niveau 3)",
         [&] {
             for (const Element& t : textes) bureau.echecRequete(t, kAXErrorCannotComplete);
         },
         false},
        {"un nœud de plus, au niveau 4",
         [&] {
             for (const Element& t : textes) bureau.echecRequete(t, 0);
             bureau.enfant(textes[0], "AXStaticText");
         },
         true},
        {"un nœud de moins", [&] { bureau.fixer(textes[0], "AXChildren", Tableau{}); }, true},
        {"libellé changé", [&] { bureau.fixer(fenetre, "AXTitle", Valeur("W2")); }, true},
        {"passe qui trouve une zone", [&] { bureau.enfant(fenetre, "AXWebArea"); }, false},
        {"retour à la dernière image écrite", [&] { bureau.fixer(fenetre, "AXChildren", Tableau{groupe}); }, false},
    };
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        e.changer();
        lancerPasse(app);
        EXPECT_EQ(diagnostics().size(), e.ecrite ? 1u : 0u);
    }
}

TEST_F(Pilote, UneNouvelleCibleRedonneLeDiagnostic) {
    arbreSansZone(app, 2);
    lancerPasse(app);
    lancerPasse(app);
    ASSERT_EQ(diagnostics().size(), 1u);

    // The same tree in another instance, adopted when the first one ends.
    Element autre = lancer(200);
    arbreSansZone(autre, 2);
    etat.pidSuivi = PID;
    bureau.terminer(PID);
    verifierPresence();
    ASSERT_EQ(etat.pidSuivi, 200);
    EXPECT_FALSE(etat.signatureDiag);
    lancerPasse(etat.appSuivie);
    EXPECT_EQ(diagnostics().size(), 1u);
}

TEST_F(Pilote, CanalDErreurDeLaPasse) {
    arbreSansZone(app, 1);
    struct Etape {
        const char* nom;
        AXError panne;  // of the application's request
        std::vector<std::string> lignes;
        std::string message;  // of the error line, if any
    };
    const Etape etapes[] = {
        {"échec", kAXErrorFailure, {"erreur", "diagnostic"}, "lecture de l'application : kAXErrorFailure (-25200)"},
        {"même échec", kAXErrorFailure, {}, ""},
        {"passe sans erreur", 0, {"diagnostic"}, ""},
        {"même échec qu'avant",
         kAXErrorFailure,
         {"erreur", "diagnostic"},
         "lecture de l'application : kAXErrorFailure (-25200)"},
        {"autre échec, même image",
         kAXErrorCannotComplete,
         {"erreur"},
         "lecture de l'application : kAXErrorCannotComplete (-25204)"},
    };
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        bureau.echecRequete(app, e.panne);
        lancerPasse(app);
        auto l = nouvellesHorsSondes();
        EXPECT_EQ(types(l), e.lignes);
        if (!l.empty() && l[0]["type"] == "erreur") {
            EXPECT_EQ(l[0]["message"], e.message);
        }
        if (l.size() == 2 && e.panne != 0) {
            EXPECT_EQ(l[1].dump(),
                      R"({"type":"diagnostic","noeuds":1,"ms":0,"tronque":false,"fenetres":0,"arbre":[]})");
        }
    }
}

TEST_F(Pilote, APIDisabledVerifieLaConfianceAvantLErreur) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> panne;
        std::vector<std::string> lignes;
        std::string message;
    };
    const Cas cas[] = {
        {"accès retiré",
         [](BureauSimule& b, const Element&) { b.retirerAcces(true); },
         {"etat", "erreur", "diagnostic"},
         "lecture de l'application : kAXErrorAPIDisabled (-25211)"},
        {"enfants de l'application",
         [](BureauSimule& b, const Element& a) { b.echecAttribut(a, "AXChildren", kAXErrorAPIDisabled); },
         {"etat", "erreur", "diagnostic"},
         "AXChildren de l'application : kAXErrorAPIDisabled (-25211)"},
        {"autre code : pas de vérification",
         [](BureauSimule& b, const Element& a) { b.echecRequete(a, kAXErrorFailure); },
         {"erreur", "diagnostic"},
         "lecture de l'application : kAXErrorFailure (-25200)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        bureau.enfant(app, "AXWindow");
        etat.confiance = true;
        bureau.fixerConfiance(false);
        c.panne(bureau, app);
        nouvelles();
        lancerPasse(app);
        auto l = nouvellesHorsSondes();
        ASSERT_EQ(types(l), c.lignes);
        EXPECT_EQ(l[c.lignes.size() - 2]["message"], c.message);
        if (c.lignes[0] == "etat") {
            EXPECT_EQ(l[0]["confiance"], false);
        }
    }
}

}  // namespace
}  // namespace tarmilo
