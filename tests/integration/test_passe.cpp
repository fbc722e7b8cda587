// The full tree pass over simulated trees: path texts, limits, menus, windows, inspection
// entries, anchors, errors, trees that are not trees, applications that freeze or die mid-walk.
#include "access/lecture.h"
#include "bureau_test.h"
#include "frame/tick.h"
#include "target/confiance.h"
#include "zones/passe_complete.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100;
const std::string INTERROMPUE = "passe interrompue : Premiere ne répond pas (kAXErrorCannotComplete (-25204) ×5)";

class Passe_ : public BureauTest {
protected:
    Element el(const Element& parent, const std::string& role, const std::string& titre = "",
               const std::string& description = "") {
        Element e = bureau.enfant(parent, role, titre);
        if (!description.empty()) bureau.fixer(e, "AXDescription", Valeur(description));
        return e;
    }
    Element zone(const Element& parent, const std::string& titre) { return el(parent, "AXWebArea", titre); }
    // An element that no parent lists.
    Element orphelin(const std::string& role, const std::string& titre) {
        Element e = bureau.nouvelElement(PID);
        bureau.fixer(e, "AXRole", Valeur(role));
        bureau.fixer(e, "AXTitle", Valeur(titre));
        return e;
    }
    // A window holding groups g0..g(n-1), each holding one web area z0..z(n-1).
    std::vector<Element> groupesAvecZones(int n) {
        Element fenetre = el(app, "AXWindow", "W");
        std::vector<Element> groupes;
        for (int i = 0; i < n; ++i) {
            groupes.push_back(el(fenetre, "AXGroup", "g" + std::to_string(i)));
            zone(groupes.back(), "z" + std::to_string(i));
        }
        return groupes;
    }

    // A fresh desktop for one case of a table; elements of the previous one are foreign to it.
    void neuf() {
        bureau = BureauSimule{};
        reinitialiserEtat();
        app = bureau.application(PID);
    }

    Element app = bureau.application(PID);
};

std::vector<std::string> zs(std::initializer_list<int> indices) {
    std::vector<std::string> t;
    for (int i : indices) t.push_back("z" + std::to_string(i));
    return t;
}

TEST_F(Passe_, ApplicationVideSansFenetres) {
    bureau.fixer(app, "AXChildren", Tableau{});
    Passe p = passeComplete(app);
    EXPECT_EQ(p.noeuds, 1);
    EXPECT_TRUE(p.zones.empty());
    EXPECT_FALSE(p.erreur);
    EXPECT_FALSE(p.tronque);
    EXPECT_EQ(p.fenetres, 0);
    EXPECT_TRUE(p.arbre.empty());
}

// The ancestors of a zone, from level 1 down to its parent.
struct Ancetre {
    std::optional<std::string> role;  // none: no "AXRole" at all
    std::string titre, description;
};

std::vector<Ancetre> groupesNumerotes(int n) {
    std::vector<Ancetre> a;
    for (int i = 1; i <= n; ++i) a.push_back({"AXGroup", "N" + std::to_string(i), ""});
    return a;
}

std::string segmentsNumerotes(int de, int a) {
    std::string s;
    for (int i = de; i <= a; ++i) s += (i > de ? " › " : "") + ("AXGroup « N" + std::to_string(i) + " »");
    return s;
}

TEST_F(Passe_, TexteDuChemin) {
    const std::string quarante(40, 'x');
    struct Cas {
        const char* nom;
        std::vector<Ancetre> ancetres;
        std::string attendu;
    };
    const Cas cas[] = {
        {"enfant direct de l'application", {}, ""},
        {"fenêtre titrée puis groupe nu", {{"AXWindow", "T", ""}, {"AXGroup", "", ""}}, "AXWindow « T » › AXGroup"},
        {"libellé tiré de la description", {{"AXGroup", "", "Desc"}}, "AXGroup « Desc »"},
        {"le titre passe avant la description", {{"AXGroup", "Titre", "Desc"}}, "AXGroup « Titre »"},
        {"rôle vide avec libellé", {{"", "X", ""}}, "? « X »"},
        {"sans rôle ni libellé", {{std::nullopt, "", ""}}, "?"},
        {"libellé sur une ligne, sans blancs autour", {{"AXGroup", "  a\nb\t", ""}}, "AXGroup « a b »"},
        {"libellé coupé à 40", {{"AXGroup", quarante + "yz", ""}}, "AXGroup « " + quarante + "… »"},
        {"libellé de 40 gardé", {{"AXGroup", quarante, ""}}, "AXGroup « " + quarante + " »"},
        {"8 segments (9 niveaux)", groupesNumerotes(8), segmentsNumerotes(1, 8)},
        {"9 segments (10 niveaux)", groupesNumerotes(9), "… › " + segmentsNumerotes(2, 9)},
        {"30 segments", groupesNumerotes(30), "… › " + segmentsNumerotes(23, 30)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element parent = app;
        for (const Ancetre& a : c.ancetres) {
            parent = el(parent, a.role.value_or(""), a.titre, a.description);
            if (!a.role) bureau.retirer(parent, "AXRole");
        }
        zone(parent, "page");
        Passe p = passeComplete(app);
        ASSERT_EQ(p.zones.size(), 1u);
        EXPECT_EQ(p.zones[0].chemin, c.attendu);
        EXPECT_EQ(p.noeuds, static_cast<int64_t>(c.ancetres.size()) + 2);
    }
}

// The platform is told each pass as it starts, with what the walk reads, and that it ended,
// whether it read the whole tree or the application's failure cut it short; the walk asks each
// element what the policy says, more attributes included.
TEST_F(Passe_, LaPlateformeSaitCeQueLaPasseLit) {
    if (&plateforme() != &bureau) GTEST_SKIP() << "the macOS backend reads every element live and is told no pass";
    Element fenetre = el(app, "AXWindow", "F");
    zone(el(fenetre, "AXGroup"), "page");
    el(el(fenetre, "AXMenuBar"), "AXMenu");
    EXPECT_EQ(passeComplete(app).zones.size(), 1u);
    ASSERT_EQ(bureau.passes().size(), 1u);
    const PolitiqueDePasse politique = bureau.passes()[0];
    EXPECT_TRUE(memeElement(politique.application, app));
    EXPECT_EQ(politique.attributs, ATTRS_NOEUD);
    EXPECT_EQ(politique.rolesFermes, (std::vector<std::string>{"AXWebArea", "AXMenuBar", "AXMenu"}));
    EXPECT_EQ(politique.profondeurMax, PROFONDEUR_MAX);
    EXPECT_EQ(politique.noeudsMax, NOEUDS_MAX);
    EXPECT_FALSE(bureau.passeEnCours());

    PolitiqueDePasse plus = politique;
    plus.attributs.push_back("AXPosition");
    const Passe p = passeComplete(plus);
    EXPECT_EQ(p.zones.size(), 1u);
    EXPECT_EQ(p.noeuds, 5);
    EXPECT_EQ(bureau.passes().size(), 2u);

    bureau.echecRequete(app, kAXErrorCannotComplete);
    EXPECT_TRUE(passeComplete(app).erreur);
    EXPECT_EQ(bureau.passes().size(), 3u);
    EXPECT_FALSE(bureau.passeEnCours());
    EXPECT_EQ(bureau.lecturesHorsPolitique(), 0u);
}

TEST_F(Passe_, LimiteDesNoeuds) {
    // The tree holds `enfants` + 2 elements: the application, one window and its children.
    for (int enfants : {19998, 19999, 25000}) {
        SCOPED_TRACE(enfants);
        neuf();
        Element fenetre = el(app, "AXWindow");
        for (int i = 0; i < enfants; ++i) bureau.enfant(fenetre, "AXStaticText");
        Passe p = passeComplete(app);
        EXPECT_EQ(p.noeuds, 20000);
        EXPECT_EQ(p.tronque, enfants + 2 > 20000);
        EXPECT_FALSE(p.erreur);
        EXPECT_EQ(bureau.requetes(BureauSimule::Requete::valeursMultiples), 20000u);
    }
}

TEST_F(Passe_, LeNiveau40EstLuMaisPasParcouru) {
    for (const char* role40 : {"AXWebArea", "AXGroup"}) {
        SCOPED_TRACE(role40);
        neuf();
        Element parent = app;
        for (int niveau = 1; niveau < 40; ++niveau) parent = el(parent, "AXGroup", "N" + std::to_string(niveau));
        Element e40 = el(parent, role40);
        zone(el(e40, "AXGroup"), "niveau 42");
        Passe p = passeComplete(app);
        EXPECT_EQ(p.noeuds, 41);
        EXPECT_FALSE(p.tronque);
        if (std::string(role40) == "AXWebArea") {
            ASSERT_EQ(p.zones.size(), 1u);
            EXPECT_TRUE(memeElement(p.zones[0].element, e40));
            EXPECT_EQ(p.zones[0].chemin, "… › " + segmentsNumerotes(32, 39));
        } else {
            EXPECT_TRUE(p.zones.empty());
        }
    }
}

TEST_F(Passe_, MenusListesMaisPasParcourus) {
    Element barre = el(app, "AXMenuBar");
    zone(el(barre, "AXMenu", "Fichier"), "dans un menu");
    el(barre, "AXMenu", "Édition");
    Element fenetre = el(app, "AXWindow", "W");
    zone(el(fenetre, "AXMenu"), "dans un menu contextuel");
    zone(fenetre, "page");

    Passe p = passeComplete(app);
    EXPECT_EQ(titresDe(p.zones), std::vector<std::string>{"page"});
    EXPECT_EQ(p.noeuds, 5);
    EXPECT_EQ(Json(p.arbre), Json::parse(R"([
        {"niv":1,"role":"AXMenuBar","libelle":"","enfants":2},
        {"niv":1,"role":"AXWindow","libelle":"W","enfants":2},
        {"niv":2,"role":"AXMenu","libelle":"","enfants":1},
        {"niv":2,"role":"AXWebArea","libelle":"page","enfants":0}])"));
}

TEST_F(Passe_, ZoneDansUneZoneIntrouvable) {
    Element externe = zone(el(app, "AXWindow"), "externe");
    zone(el(externe, "AXGroup"), "interne");
    Passe p = passeComplete(app);
    EXPECT_EQ(titresDe(p.zones), std::vector<std::string>{"externe"});
    EXPECT_EQ(p.noeuds, 3);
}

TEST_F(Passe_, FenetresHorsDesEnfants) {
    // The application's children: a window (with a group holding zone "a") and zone "b".
    // Another window, holding zone "c", is no one's child. "AXWindows" lists, by number:
    // 1 the first window, 2 the other one, 0 a string.
    struct Cas {
        const char* nom;
        std::vector<int> fenetres;
        std::vector<std::string> zones;
        int64_t compte, noeuds;
    };
    const Cas cas[] = {
        {"pas de liste de fenêtres", {}, {"a", "b"}, 0, 5},
        {"fenêtre en plus, visitée après tous les enfants", {2}, {"a", "b", "c"}, 1, 7},
        {"fenêtre déjà enfant, visitée une fois", {1}, {"a", "b"}, 1, 5},
        {"listée deux fois, visitée une fois", {2, 1, 2}, {"a", "b", "c"}, 3, 7},
        {"liste qui n'est pas faite d'éléments", {2, 0}, {"a", "b"}, 0, 5},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element premiere = el(app, "AXWindow", "Première");
        zone(el(premiere, "AXGroup"), "a");
        zone(app, "b");
        Element autre = orphelin("AXWindow", "Orpheline");
        zone(autre, "c");
        if (!c.fenetres.empty()) {
            Tableau liste;
            for (int f : c.fenetres) liste.push_back(f == 1 ? Valeur(premiere) : f == 2 ? Valeur(autre) : Valeur("x"));
            bureau.fixer(app, "AXWindows", liste);
        }
        Passe p = passeComplete(app);
        EXPECT_EQ(titresDe(p.zones), c.zones);
        EXPECT_EQ(p.fenetres, c.compte);
        EXPECT_EQ(p.noeuds, c.noeuds);
        if (c.zones.size() == 3) {
            EXPECT_EQ(p.zones[2].chemin, "AXWindow « Orpheline »");
            EXPECT_EQ(Json(std::vector<EntreeArbre>(p.arbre.end() - 2, p.arbre.end())), Json::parse(R"([
                {"niv":1,"role":"AXWindow","libelle":"Orpheline","enfants":1},
                {"niv":2,"role":"AXWebArea","libelle":"c","enfants":0}])"));
        }
    }
}

TEST_F(Passe_, EntreesDInspection) {
    Element fenetre = el(app, "AXWindow", "Fenêtre principale");
    for (int i = 0; i < 100; ++i) el(el(fenetre, "AXGroup", "", "g" + std::to_string(i)), "AXButton", "niveau 3");
    el(app, "AXWindow", "Seconde");  // level 1, but after the 80th entry

    Passe p = passeComplete(app);
    ASSERT_EQ(p.arbre.size(), 80u);
    EXPECT_EQ(Json(p.arbre[0]).dump(), R"({"niv":1,"role":"AXWindow","libelle":"Fenêtre principale","enfants":100})");
    EXPECT_EQ(Json(p.arbre[1]).dump(), R"({"niv":2,"role":"AXGroup","libelle":"g0","enfants":1})");
    EXPECT_EQ(Json(p.arbre[79]).dump(), R"({"niv":2,"role":"AXGroup","libelle":"g78","enfants":1})");
    EXPECT_EQ(p.noeuds, 203);
}

TEST_F(Passe_, Ancres) {
    struct Piece {
        std::string role, titre, description;
    };
    struct Cas {
        const char* nom;
        std::vector<Piece> pieces;  // in reading order; a "groupe" holds the piece after it
        int barre, statut;          // indices into `pieces`, -1 for none
    };
    const Piece champ{"AXTextField", "", ""}, capturer{"AXButton", "Capturer", ""};
    const Cas cas[] = {
        {"champ puis Capturer", {champ, capturer}, 0, -1},
        {"Capturer avant tout champ", {capturer, champ}, -1, -1},
        {"deux champs puis Capturer", {champ, champ, capturer}, 1, -1},
        {"champ ailleurs dans l'arbre", {{"groupe", "", ""}, champ, capturer}, 1, -1},
        {"Capturer par la description", {champ, {"AXButton", "", "Capturer"}}, 0, -1},
        {"le titre passe avant la description", {champ, {"AXButton", "Autre", "Capturer"}}, -1, -1},
        {"blanc devant", {champ, {"AXButton", " Capturer", ""}}, -1, -1},
        {"blanc derrière", {champ, {"AXButton", "Capturer ", ""}}, -1, -1},
        {"autre casse", {champ, {"AXButton", "capturer", ""}}, -1, -1},
        {"Capturer qui n'est pas un bouton", {champ, {"AXStaticText", "Capturer", ""}}, -1, -1},
        {"≡ avant la barre ignoré, le suivant retenu",
         {{"AXButton", "≡ avant", ""}, champ, capturer, {"AXButton", "≡ statut", ""}, {"AXButton", "≡ autre", ""}},
         1,
         3},
        {"≡ par la description", {champ, capturer, {"AXButton", "", "≡"}}, 0, 2},
        {"≡ qui n'est pas en tête", {champ, capturer, {"AXButton", " ≡", ""}}, 0, -1},
        {"un second Capturer remplace la barre, pas le statut",
         {champ, capturer, {"AXButton", "≡ s", ""}, champ, capturer},
         3,
         2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element parent = el(app, "AXWindow");
        std::vector<Element> elements;
        for (const Piece& piece : c.pieces) {
            if (piece.role == "groupe") {
                elements.push_back(parent = el(parent, "AXGroup"));
                continue;
            }
            elements.push_back(el(parent, piece.role, piece.titre, piece.description));
            parent = el(app, "AXWindow");  // the next piece sits in the next window
        }
        // Twice: the last text field of one pass does not count in the next one.
        for (int passe = 0; passe < 2; ++passe) {
            Ancres an = passeComplete(app).ancres;
            for (auto [obtenu, indice] : {std::pair{an.barre, c.barre}, std::pair{an.statut, c.statut}}) {
                if (indice < 0) {
                    EXPECT_FALSE(obtenu);
                } else {
                    EXPECT_TRUE(memeElement(obtenu, elements[static_cast<size_t>(indice)]));
                }
            }
        }
    }
}

TEST_F(Passe_, EchecSurLApplication) {
    struct Cas {
        std::function<void(BureauSimule&, const Element&)> panne;
        std::string erreur;
        int64_t fenetres;
    };
    const Cas cas[] = {
        {[](BureauSimule& b, const Element& a) { b.echecRequete(a, kAXErrorFailure); },
         "lecture de l'application : kAXErrorFailure (-25200)", 0},
        {[](BureauSimule& b, const Element& a) { b.echecRequete(a, kAXErrorCannotComplete); },
         "lecture de l'application : kAXErrorCannotComplete (-25204)", 0},
        {[](BureauSimule& b, const Element&) { b.terminer(PID); },
         "lecture de l'application : kAXErrorInvalidUIElement (-25202)", 0},
        {[](BureauSimule& b, const Element& a) { b.echecAttribut(a, "AXChildren", kAXErrorCannotComplete); },
         "AXChildren de l'application : kAXErrorCannotComplete (-25204)", 1},
        {[](BureauSimule& b, const Element& a) { b.retirer(a, "AXChildren"); },
         "AXChildren de l'application : kAXErrorAttributeUnsupported (-25205)", 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.erreur);
        neuf();
        Element fenetre = el(app, "AXWindow", "W");
        zone(fenetre, "page");
        bureau.fixer(app, "AXWindows", Tableau{fenetre});
        c.panne(bureau, app);
        Passe p = passeComplete(app);
        EXPECT_EQ(p.erreur, c.erreur);
        EXPECT_EQ(p.noeuds, 1);
        EXPECT_FALSE(p.tronque);
        EXPECT_EQ(p.fenetres, c.fenetres);
        EXPECT_TRUE(p.zones.empty());
        EXPECT_TRUE(p.arbre.empty());
    }
}

TEST_F(Passe_, ElementsEnEchec) {
    struct Cas {
        const char* nom;
        AXError code;
        std::vector<size_t> enEchec;  // groups whose request fails
        std::optional<std::string> erreur;
        std::vector<std::string> zones;
        int64_t noeuds;
    };
    const Cas cas[] = {
        {"quatre expirations", kAXErrorCannotComplete, {1, 3, 4, 6}, std::nullopt, zs({0, 2, 5, 7}), 14},
        {"la cinquième interrompt", kAXErrorCannotComplete, {1, 3, 4, 6, 7}, INTERROMPUE, zs({0, 2, 5}), 13},
        {"cinq de suite", kAXErrorCannotComplete, {0, 1, 2, 3, 4}, INTERROMPUE, {}, 7},
        {"autre code : sous-arbre sauté", kAXErrorFailure, {0, 1, 2, 3, 4, 5, 6}, std::nullopt, zs({7}), 11},
        {"élément disparu : sous-arbre sauté",
         kAXErrorInvalidUIElement,
         {2},
         std::nullopt,
         zs({0, 1, 3, 4, 5, 6, 7}),
         17},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        std::vector<Element> groupes = groupesAvecZones(8);
        for (size_t i : c.enEchec) bureau.echecRequete(groupes[i], c.code);
        Passe p = passeComplete(app);
        EXPECT_EQ(p.erreur, c.erreur);
        EXPECT_EQ(p.tronque, c.erreur.has_value());
        EXPECT_EQ(p.noeuds, c.noeuds);
        EXPECT_EQ(titresDe(p.zones), c.zones);
    }
}

TEST_F(Passe_, ArbresQuiNeSontPasDesArbres) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> construire;
        int64_t noeuds;
        size_t zones;
    };
    const Cas cas[] = {
        {"élément enfant de son descendant",
         [](BureauSimule& b, const Element& a) {
             Element w = b.enfant(a, "AXWindow");
             b.fixer(b.enfant(w, "AXGroup"), "AXChildren", Tableau{w});
         },
         41, 0},
        {"élément deux fois enfant de lui-même",
         [](BureauSimule& b, const Element& a) {
             Element g = b.enfant(a, "AXGroup");
             b.fixer(g, "AXChildren", Tableau{g, g});
         },
         20000, 0},
        {"même élément deux fois à chaque niveau",
         [](BureauSimule& b, const Element& a) {
             Element parent = a;
             for (int i = 0; i < 45; ++i) {
                 Element e = b.nouvelElement(PID);
                 b.fixer(e, "AXRole", Valeur("AXGroup"));
                 b.fixer(parent, "AXChildren", Tableau{e, e});
                 parent = e;
             }
         },
         20000, 0},
        {"même zone sous deux parents",
         [](BureauSimule& b, const Element& a) {
             Element w = b.enfant(a, "AXWindow");
             Element web = b.enfant(b.enfant(w, "AXGroup"), "AXWebArea");
             b.fixer(b.enfant(w, "AXGroup"), "AXChildren", Tableau{web});
         },
         6, 2},
        {"liste d'enfants mêlée de non-éléments",
         [](BureauSimule& b, const Element& a) {
             Element w = b.enfant(a, "AXWindow");
             Element g = b.enfant(w, "AXGroup");
             b.enfant(g, "AXWebArea");
             b.fixer(w, "AXChildren", Tableau{g, Valeur("texte"), Valeur(Nombre{1})});
         },
         2, 0},
        {"enfants qui ne sont pas une liste",
         [](BureauSimule& b, const Element& a) {
             Element w = b.enfant(a, "AXWindow");
             b.fixer(w, "AXChildren", b.enfant(w, "AXWebArea"));
         },
         2, 0},
        {"réponse du lot qui n'est pas un tableau",
         [](BureauSimule& b, const Element& a) {
             Element w = b.enfant(a, "AXWindow");
             b.enfant(w, "AXWebArea");
             b.remplacerLot(w, Valeur("n'importe quoi"));
         },
         2, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        c.construire(bureau, app);
        Passe p = passeComplete(app);
        EXPECT_EQ(p.noeuds, c.noeuds);
        EXPECT_EQ(p.tronque, c.noeuds == NOEUDS_MAX);
        EXPECT_FALSE(p.erreur);
        EXPECT_EQ(p.zones.size(), c.zones);
    }
}

TEST_F(Passe_, UnEnfantQuiNEstPasUnElementVideLaListe) {
    Element fenetre = el(app, "AXWindow", "W");
    Element groupe = el(fenetre, "AXGroup");
    bureau.fixer(fenetre, "AXChildren", Tableau{groupe, Valeur("texte")});
    Passe p = passeComplete(app);
    ASSERT_EQ(p.arbre.size(), 1u);
    EXPECT_EQ(p.arbre[0].enfants, 0);
}

TEST_F(Passe_, ApplicationFigeeEnCoursDePassePuisRetablie) {
    std::vector<Element> groupes = groupesAvecZones(10);
    plateforme().fixerDelaiMessages(etat.systemWide, 0.25f);
    bureau.avantRequete = [&](const Element& e) {
        if (memeElement(e, groupes[3])) bureau.figer(PID, true);
    };
    Passe p = passeComplete(app);
    bureau.avantRequete = nullptr;
    bureau.figer(PID, false);
    EXPECT_EQ(p.erreur, INTERROMPUE);
    EXPECT_TRUE(p.tronque);
    EXPECT_EQ(titresDe(p.zones), zs({0, 1, 2}));
    EXPECT_EQ(p.noeuds, 13);
    EXPECT_EQ(p.ms, 1250) << "five requests that each waited 0.25 s";

    Passe suivante = passeComplete(app);
    EXPECT_FALSE(suivante.erreur);
    EXPECT_FALSE(suivante.tronque);
    EXPECT_EQ(suivante.zones.size(), 10u);
    EXPECT_EQ(suivante.noeuds, 22);
    EXPECT_EQ(suivante.ms, 0);
}

TEST_F(Passe_, DureeSelonLHorloge) {
    el(el(app, "AXWindow"), "AXGroup");
    int requetes = 0;
    bureau.avantRequete = [&](const Element&) {
        ++requetes;
        bureau.avancer(0.125);
    };
    Passe p = passeComplete(app);
    bureau.avantRequete = nullptr;
    EXPECT_EQ(requetes, 4) << "three batch reads and the windows of the application";
    EXPECT_EQ(p.ms, 500);
}

TEST_F(Passe_, HorlogeRetardeeEnCoursDePasseDureeNulle) {
    el(el(app, "AXWindow"), "AXGroup");
    bureau.avantRequete = [&](const Element&) { bureau.avancer(-0.3); };
    Passe p = passeComplete(app);
    bureau.avantRequete = nullptr;
    EXPECT_EQ(p.ms, 0) << "a wall clock set back during the pass gives no negative duration";
    EXPECT_EQ(p.noeuds, 3);
}

TEST_F(Passe_, ApplicationTermineeEnCoursDePasse) {
    std::vector<Element> groupes = groupesAvecZones(10);
    bureau.avantRequete = [&](const Element& e) {
        if (memeElement(e, groupes[3])) bureau.terminer(PID);
    };
    Passe p = passeComplete(app);
    bureau.avantRequete = nullptr;
    // Every element still pending answers that it no longer exists: each is counted and skipped.
    EXPECT_FALSE(p.erreur);
    EXPECT_FALSE(p.tronque);
    EXPECT_EQ(p.zones.size(), 3u);
    EXPECT_EQ(p.noeuds, 15);
    EXPECT_EQ(passeComplete(app).erreur, "lecture de l'application : kAXErrorInvalidUIElement (-25202)");
}

// The same death inside a tick: the zones found before it read as dead, a new pass fails on
// the application, and the next tick follows the other instance.
TEST_F(Passe_, MortEnCoursDePassePuisRepriseAuTickSuivant) {
    lancer(PID);
    std::vector<Element> groupes = groupesAvecZones(10);
    zone(el(lancer(200), "AXWindow"), "ailleurs");
    bureau.avantRequete = [&](const Element& e) {
        if (memeElement(e, groupes[3])) bureau.terminer(PID);
    };
    verifierConfiance();
    tick();
    bureau.avantRequete = nullptr;
    auto l = nouvellesHorsSondes();
    ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "info", "erreur", "diagnostic", "zones"}));
    EXPECT_EQ(l[2]["message"], "lecture de l'application : kAXErrorInvalidUIElement (-25202)");
    EXPECT_EQ(l[4]["pid"], PID);
    EXPECT_EQ(l[4]["zones"], Json::array());

    bureau.avancer(0.5);
    tick();
    l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"info", "zones"}));
    EXPECT_EQ(l[1]["pid"], 200);
    EXPECT_EQ(l[1]["zones"][0]["titre"], "ailleurs");
}

}  // namespace
}  // namespace tarmilo
