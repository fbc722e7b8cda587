// The batch read of an element's attributes over the simulated desktop.
#include <gtest/gtest.h>

#include <functional>

#include "access/lecture.h"
#include "platform/simule/bureau_simule.h"

namespace tarmilo {
namespace {

// A value as a short text: "∅" when absent, the string itself, "<autre>" for other kinds.
std::string decrire(const ValeurOpt& v) {
    if (!v) return "∅";
    if (auto s = v->si<std::string>()) return *s;
    return "<autre>";
}

std::vector<std::string> decrire(const std::vector<ValeurOpt>& valeurs) {
    std::vector<std::string> d;
    for (const ValeurOpt& v : valeurs) d.push_back(decrire(v));
    return d;
}

class LireAttributs : public ::testing::Test {
protected:
    void SetUp() override { installerPlateforme(&bureau); }
    void TearDown() override { installerPlateforme(nullptr); }

    BureauSimule bureau;
    Element element = [this] {
        Element e = bureau.enfant(bureau.application(7), "AXGroup", "Titre");
        bureau.fixer(e, "AXDescription", Valeur("Desc"));
        return e;
    }();
};

TEST_F(LireAttributs, ValeursEtCodesParPosition) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> preparer;
        std::vector<std::string> noms;
        AXError erreur;
        std::vector<std::string> valeurs;
        std::vector<AXError> erreurs;
    };
    const std::vector<std::string> trois = {"AXRole", "AXTitle", "AXDescription"};
    const Cas cas[] = {
        {"aucun nom", {}, {}, 0, {}, {}},
        {"aucun nom, requête en échec",
         [](BureauSimule& b, const Element& e) { b.echecRequete(e, kAXErrorFailure); },
         {},
         kAXErrorFailure,
         {},
         {}},
        {"tout lu", {}, trois, 0, {"AXGroup", "Titre", "Desc"}, {0, 0, 0}},
        {"requête entière en échec",
         [](BureauSimule& b, const Element& e) { b.echecRequete(e, kAXErrorCannotComplete); },
         trois,
         kAXErrorCannotComplete,
         {"∅", "∅", "∅"},
         {kAXErrorCannotComplete, kAXErrorCannotComplete, kAXErrorCannotComplete}},
        {"élément détruit",
         [](BureauSimule& b, const Element& e) { b.detruire(e); },
         trois,
         kAXErrorInvalidUIElement,
         {"∅", "∅", "∅"},
         {kAXErrorInvalidUIElement, kAXErrorInvalidUIElement, kAXErrorInvalidUIElement}},
        {"un attribut non pris en charge",
         {},
         {"AXRole", "AXInconnu", "AXTitle"},
         0,
         {"AXGroup", "∅", "Titre"},
         {0, kAXErrorAttributeUnsupported, 0}},
        {"un attribut sans valeur",
         [](BureauSimule& b, const Element& e) { b.echecAttribut(e, "AXTitle", kAXErrorNoValue); },
         trois,
         0,
         {"AXGroup", "∅", "Desc"},
         {0, kAXErrorNoValue, 0}},
        {"réponse plus courte",
         [](BureauSimule& b, const Element& e) { b.remplacerLot(e, Valeur(Tableau{Valeur("a")})); },
         trois,
         0,
         {"a", "∅", "∅"},
         {0, 0, 0}},
        {"réponse plus longue",
         [](BureauSimule& b, const Element& e) {
             b.remplacerLot(e, Valeur(Tableau{Valeur("a"), Valeur("b"), Valeur(ErreurAX{-1}), Valeur("d")}));
         },
         {"AXRole", "AXTitle"},
         0,
         {"a", "b"},
         {0, 0}},
        {"code dans la réponse",
         [](BureauSimule& b, const Element& e) {
             b.remplacerLot(e, Valeur(Tableau{Valeur(ErreurAX{kAXErrorNoValue}), Valeur(Nombre{2}), Valeur("c")}));
         },
         trois,
         0,
         {"∅", "<autre>", "c"},
         {kAXErrorNoValue, 0, 0}},
        {"réponse qui n'est pas un tableau",
         [](BureauSimule& b, const Element& e) { b.remplacerLot(e, Valeur("pas un tableau")); },
         trois,
         0,
         {"∅", "∅", "∅"},
         {0, 0, 0}},
        {"aucune réponse",
         [](BureauSimule& b, const Element& e) { b.remplacerLot(e, std::nullopt); },
         trois,
         0,
         {"∅", "∅", "∅"},
         {0, 0, 0}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BureauSimule b;
        installerPlateforme(&b);
        Element e = b.enfant(b.application(7), "AXGroup", "Titre");
        b.fixer(e, "AXDescription", Valeur("Desc"));
        if (c.preparer) c.preparer(b, e);
        LectureAttributs l = lireAttributs(e, c.noms);
        EXPECT_EQ(l.erreur, c.erreur);
        EXPECT_EQ(decrire(l.valeurs), c.valeurs);
        EXPECT_EQ(l.erreurs, c.erreurs);
        // A second read gives the same: the first one took nothing away from the answer.
        LectureAttributs encore = lireAttributs(e, c.noms);
        EXPECT_EQ(decrire(encore.valeurs), c.valeurs);
    }
}

TEST_F(LireAttributs, UnResultatReutiliseNeGardeRienDeLaLecturePrecedente) {
    LectureAttributs l;
    lireAttributs(element, {"AXRole", "AXTitle", "AXDescription", "AXInconnu"}, l);
    ASSERT_EQ(decrire(l.valeurs), (std::vector<std::string>{"AXGroup", "Titre", "Desc", "∅"}));

    lireAttributs(element, {"AXTitle"}, l);
    EXPECT_EQ(decrire(l.valeurs), std::vector<std::string>{"Titre"});
    EXPECT_EQ(l.erreurs, std::vector<AXError>{0});

    bureau.echecRequete(element, kAXErrorCannotComplete);
    lireAttributs(element, {"AXRole", "AXTitle"}, l);
    EXPECT_EQ(l.erreur, kAXErrorCannotComplete);
    EXPECT_EQ(decrire(l.valeurs), (std::vector<std::string>{"∅", "∅"}));
    EXPECT_EQ(l.erreurs, (std::vector<AXError>{kAXErrorCannotComplete, kAXErrorCannotComplete}));

    bureau.echecRequete(element, 0);
    lireAttributs(element, {"AXRole", "AXInconnu"}, l);
    EXPECT_EQ(l.erreur, 0);
    EXPECT_EQ(decrire(l.valeurs), (std::vector<std::string>{"AXGroup", "∅"}));
    EXPECT_EQ(l.erreurs, (std::vector<AXError>{0, kAXErrorAttributeUnsupported}));
}

// The parent read alone, and when its absence means the top of the tree: only when the request
// succeeded and AXParent holds no element, has no value or is not supported. A failure of the
// whole request says nothing of the top, whatever its code.
TEST_F(LireAttributs, ParentEtSommet) {
    struct Cas {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> preparer;
        bool parent, sommet;
    };
    const Cas cas[] = {
        {"un parent", {}, true, false},
        {"pas un élément", [](BureauSimule& b, const Element& e) { b.fixer(e, "AXParent", Valeur("x")); }, false, true},
        {"un élément nul", [](BureauSimule& b, const Element& e) { b.fixer(e, "AXParent", Valeur(Element{})); }, false,
         true},
        {"sans valeur", [](BureauSimule& b, const Element& e) { b.echecAttribut(e, "AXParent", kAXErrorNoValue); },
         false, true},
        {"non pris en charge", [](BureauSimule& b, const Element& e) { b.retirer(e, "AXParent"); }, false, true},
        {"attribut en échec",
         [](BureauSimule& b, const Element& e) { b.echecAttribut(e, "AXParent", kAXErrorCannotComplete); }, false,
         false},
        {"requête en échec", [](BureauSimule& b, const Element& e) { b.echecRequete(e, kAXErrorCannotComplete); },
         false, false},
        {"requête en échec d'un code de sommet",
         [](BureauSimule& b, const Element& e) { b.echecRequete(e, kAXErrorAttributeUnsupported); }, false, false},
        {"élément détruit", [](BureauSimule& b, const Element& e) { b.detruire(e); }, false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BureauSimule b;
        installerPlateforme(&b);
        const Element app = b.application(7);
        const Element e = b.enfant(app, "AXGroup");
        if (c.preparer) c.preparer(b, e);
        b.remettreCompteurs();
        const Parent p = lireParent(e);
        EXPECT_EQ(b.requetes(), 1u);
        EXPECT_EQ(memeElement(p.element, app), c.parent);
        EXPECT_EQ(p.element != nullptr, c.parent);
        EXPECT_EQ(p.sommet, c.sommet);
    }
}

}  // namespace
}  // namespace tarmilo
