// The macOS backend at its edges with CoreFoundation, over the stand-in: values of every kind
// and the odd ones (an AXValue of a kind it does not read, a boolean among numbers, a URL that
// cannot be made absolute, strings with characters outside the BMP and unpaired surrogates,
// arrays holding other things than elements, window dictionaries with missing or ill-typed
// keys), element identity, writes, and foreign elements. Each test ends with every object
// released once.
#include <gtest/gtest.h>

#include <cmath>

#include <libproc.h>
#include <limits.h>

#include "avec_standin.h"
#include "macos/essai_cf.h"
#include "platform/macos/plateforme_macos.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo {
namespace {

using essai::chaine;
using essai::nombre;
using essai::tableau;
using essai::valeurAX;
using macos::RefCF;

RefCF<CFTypeRef> dictionnaire(std::initializer_list<std::pair<CFTypeRef, CFTypeRef>> membres) {
    std::vector<const void*> cles, valeurs;
    for (const auto& [c, v] : membres) {
        cles.push_back(c);
        valeurs.push_back(v);
    }
    return RefCF<CFTypeRef>(CFDictionaryCreate(kCFAllocatorDefault, cles.data(), valeurs.data(), std::ssize(cles),
                                               &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}
RefCF<CFTypeRef> url(const std::string& texte) {
    RefCF<CFTypeRef> s = chaine(texte);
    return RefCF<CFTypeRef>(CFURLCreateWithString(kCFAllocatorDefault, static_cast<CFStringRef>(s.get()), nullptr));
}

class BackendMacOS : public AvecStandin {
protected:
    // An element of the backend for a simulated element.
    Element elementMac(const Element& simule) {
        RefCF<AXUIElementRef> ref(standin::creerElementAX(simule));
        return macos::elementDeAX(ref.get());
    }
};

TEST_F(BackendMacOS, ValeursDeChaqueSorte) {
    const struct {
        const char* nom;
        RefCF<CFTypeRef> cf;
        std::string attendue;
    } cas[] = {
        {"rien", RefCF<CFTypeRef>(), "rien"},
        {"texte", chaine(std::string("Éditeur")), "texte Éditeur"},
        {"texte vide", chaine(std::string()), "texte "},
        {"adresse absolue", url("https://a.fr/p?q=1"), "url https://a.fr/p?q=1"},
        {"adresse relative sans base", url("relative/page.html"), "url relative/page.html"},
        {"vrai", RefCF<CFTypeRef>::retenir(kCFBooleanTrue), "vrai"},
        {"faux", RefCF<CFTypeRef>::retenir(kCFBooleanFalse), "faux"},
        {"entier 32 bits", nombre(kCFNumberSInt32Type, int32_t{-2147483623}), "nombre -2147483623"},
        {"caractère valant 1", nombre(kCFNumberCharType, char{1}), "nombre 1"},
        {"réel", nombre(kCFNumberDoubleType, 0.8504), "nombre 0.85040000000000004"},
        {"grand entier arrondi", nombre(kCFNumberSInt64Type, int64_t{9007199254740993}), "nombre 9007199254740992"},
        {"point", valeurAX(kAXValueTypeCGPoint, CGPoint{-1920.5, 3}), "point -1920.5 3"},
        {"taille", valeurAX(kAXValueTypeCGSize, CGSize{800, 600}), "taille 800 600"},
        {"rectangle", valeurAX(kAXValueTypeCGRect, CGRect{{1, 2}, {3, 4}}), "rect 1 2 3 4"},
        {"point aux bornes de l'écran", valeurAX(kAXValueTypeCGPoint, CGPoint{-2147483648.0, 2147483648.0}),
         "point -2147483648 2147483648"},
        {"point non fini", valeurAX(kAXValueTypeCGPoint, CGPoint{std::nan(""), 3}), "autre AXValue"},
        {"taille infinie", valeurAX(kAXValueTypeCGSize, CGSize{800, INFINITY}), "autre AXValue"},
        {"rectangle au-delà de 2³¹", valeurAX(kAXValueTypeCGRect, CGRect{{1, 2}, {2147483649.0, 4}}), "autre AXValue"},
        {"plage", valeurAX(kAXValueTypeCFRange, CFRange{5, 7}), "plage 5 7"},
        {"erreur", valeurAX(kAXValueTypeAXError, kAXErrorNoValue), "erreur -25212"},
        {"AXValue d'une sorte non lue", RefCF<CFTypeRef>(AXValueCreate(kAXValueTypeIllegal, nullptr)), "autre AXValue"},
        {"dictionnaire", dictionnaire({}), "autre CFDictionary"},
        {"autre type", RefCF<CFTypeRef>(standin::creerObjetDeType("AXTextMarker")), "autre AXTextMarker"},
    };
    for (const auto& c : cas) EXPECT_EQ(essai::enTexte(macos::valeurDeCF(c.cf.get())), c.attendue) << c.nom;
}

TEST_F(BackendMacOS, NombreNonFini) {
    const ValeurOpt v = macos::valeurDeCF(nombre(kCFNumberFloat64Type, std::nan("")).get());
    ASSERT_TRUE(v && v->si<Nombre>());
    EXPECT_TRUE(std::isnan(v->si<Nombre>()->valeur));
}

// UTF-16 from the application, UTF-8 out (casUtf16).
TEST_F(BackendMacOS, TexteHorsDuPlanDeBaseEtSurrogatsIsoles) {
    for (const auto& c : essai::casUtf16()) {
        SCOPED_TRACE(c.nom);
        RefCF<CFTypeRef> s = chaine(std::u16string_view(c.unites));
        EXPECT_EQ(macos::texteDeCF(static_cast<CFStringRef>(s.get())), c.utf8);
    }
}

TEST_F(BackendMacOS, TableauQuiTientAutreChoseQueDesElements) {
    Element app = bureau.application(42);
    Element fenetre = bureau.enfant(app, "AXWindow");
    RefCF<AXUIElementRef> ax(standin::creerElementAX(fenetre));
    RefCF<CFTypeRef> texte = chaine(std::string("pas un élément"));
    RefCF<CFTypeRef> sept = nombre(kCFNumberIntType, 7);
    RefCF<CFTypeRef> interieur = tableau({sept.get()});
    RefCF<CFTypeRef> t = tableau({ax.get(), texte.get(), sept.get(), interieur.get()});

    const ValeurOpt v = macos::valeurDeCF(t.get());
    EXPECT_EQ(essai::enTexte(v), "[élément;texte pas un élément;nombre 7;[nombre 7;];]");
    ASSERT_TRUE(v && v->tableau());
    EXPECT_TRUE(memeElement(*v->tableau()->at(0).si<Element>(), elementMac(fenetre)));
}

// Identity is CFEqual on the native references, never the wrappers.
TEST_F(BackendMacOS, IdentiteDesElementsParCFEqual) {
    Element app = bureau.application(42);
    Element fenetre = bureau.enfant(app, "AXWindow");
    Element a = elementMac(fenetre), b = elementMac(fenetre), autre = elementMac(app);
    EXPECT_NE(macos::referenceAX(a), macos::referenceAX(b)) << "two references";
    EXPECT_TRUE(memeElement(a, b));
    EXPECT_FALSE(memeElement(a, autre));
    EXPECT_FALSE(memeElement(a, fenetre)) << "an element of another backend";
    EXPECT_EQ(macos::referenceAX(fenetre), nullptr);
    EXPECT_FALSE(macos::elementDeAX(nullptr));
}

TEST_F(BackendMacOS, DictionnairesDeFenetre) {
    RefCF<CFTypeRef> x = nombre(kCFNumberDoubleType, -1920.0), y = nombre(kCFNumberDoubleType, 20.5),
                     l = nombre(kCFNumberDoubleType, 800.0), h = nombre(kCFNumberDoubleType, 600.0);
    RefCF<CFTypeRef> cx = chaine(std::string("X")), cy = chaine(std::string("Y")), cl = chaine(std::string("Width")),
                     ch = chaine(std::string("Height"));
    RefCF<CFTypeRef> bornes =
        dictionnaire({{cx.get(), x.get()}, {cy.get(), y.get()}, {cl.get(), l.get()}, {ch.get(), h.get()}});
    RefCF<CFTypeRef> sansHauteur = dictionnaire({{cx.get(), x.get()}, {cy.get(), y.get()}, {cl.get(), l.get()}});
    RefCF<CFTypeRef> texte = chaine(std::string("20"));
    RefCF<CFTypeRef> yTexte =
        dictionnaire({{cx.get(), x.get()}, {cy.get(), texte.get()}, {cl.get(), l.get()}, {ch.get(), h.get()}});
    RefCF<CFTypeRef> loin = nombre(kCFNumberDoubleType, -1e300);
    RefCF<CFTypeRef> horsEcran =
        dictionnaire({{cx.get(), loin.get()}, {cy.get(), y.get()}, {cl.get(), l.get()}, {ch.get(), h.get()}});
    RefCF<CFTypeRef> pid = nombre(kCFNumberSInt32Type, 412);
    RefCF<CFTypeRef> nom = chaine(std::string("kCGWindowName"));

    using Membres = std::vector<std::pair<std::string, std::string>>;  // key, value written out
    const struct {
        const char* nom;
        RefCF<CFTypeRef> fenetre;
        std::optional<Membres> membres;  // none: not a window dictionary
    } cas[] = {
        {"complète",
         dictionnaire({{kCGWindowOwnerPID, pid.get()}, {nom.get(), texte.get()}, {kCGWindowBounds, bornes.get()}}),
         Membres{{"kCGWindowOwnerPID", "nombre 412"},
                 {"kCGWindowName", "texte 20"},
                 {"kCGWindowBounds", "rect -1920 20.5 800 600"}}},
        {"bornes sans hauteur", dictionnaire({{kCGWindowBounds, sansHauteur.get()}}),
         Membres{{"kCGWindowBounds", "autre CFDictionary"}}},
        {"bornes dont y est un texte", dictionnaire({{kCGWindowBounds, yTexte.get()}}),
         Membres{{"kCGWindowBounds", "autre CFDictionary"}}},
        {"bornes hors des coordonnées d'écran", dictionnaire({{kCGWindowBounds, horsEcran.get()}}),
         Membres{{"kCGWindowBounds", "autre CFDictionary"}}},
        {"bornes en nombre", dictionnaire({{kCGWindowBounds, pid.get()}}), Membres{{"kCGWindowBounds", "nombre 412"}}},
        {"bornes sous une autre clé", dictionnaire({{nom.get(), bornes.get()}}),
         Membres{{"kCGWindowName", "autre CFDictionary"}}},
        {"dictionnaire vide", dictionnaire({}), Membres{}},
        {"clé qui n'est pas un texte", dictionnaire({{kCGWindowOwnerPID, pid.get()}, {pid.get(), texte.get()}}),
         std::nullopt},
        {"pas un dictionnaire", tableau({pid.get()}), std::nullopt},
        {"rien", RefCF<CFTypeRef>(), std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto fenetre = macos::fenetreDeCF(c.fenetre.get());
        ASSERT_EQ(fenetre.has_value(), c.membres.has_value());
        if (!fenetre) continue;
        Membres obtenus;
        for (const EntreeFenetre& e : *fenetre) obtenus.emplace_back(e.cle, essai::enTexte(e.valeur));
        EXPECT_EQ(obtenus, *c.membres);
    }
}

// What a write sends is what the application receives; a kind with no form to send is refused
// before any request.
TEST_F(BackendMacOS, EcrituresParSorte) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    Element app = bureau.application(42);
    Element cible = elementMac(app);
    const struct {
        const char* nom;
        Valeur valeur;
        AXError code;
    } cas[] = {
        {"booléen", true, kAXErrorSuccess},
        {"texte", "𝄞 clé", kAXErrorSuccess},
        {"nombre", Nombre{2.5}, kAXErrorSuccess},
        {"point", Point{1, 2}, kAXErrorSuccess},
        {"taille", Taille{3, 4}, kAXErrorSuccess},
        {"rectangle", Rect{1, 2, 3, 4}, kAXErrorSuccess},
        {"plage", Plage{0, 9}, kAXErrorSuccess},
        {"élément", cible, kAXErrorSuccess},
        {"texte UTF-8 invalide", "\xFF", kAXErrorIllegalArgument},
        {"adresse", Url{"https://a.fr/"}, kAXErrorIllegalArgument},
        {"tableau", Tableau{Nombre{1}}, kAXErrorIllegalArgument},
        {"erreur", ErreurAX{-25200}, kAXErrorIllegalArgument},
        {"élément d'un autre backend", app, kAXErrorIllegalArgument},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const size_t avant = bureau.ecritures().size();
        EXPECT_EQ(mac->ecrireValeur(cible, "AXValue", c.valeur), c.code);
        if (c.code != kAXErrorSuccess) {
            EXPECT_EQ(bureau.ecritures().size(), avant) << "no request";
            continue;
        }
        ASSERT_EQ(bureau.ecritures().size(), avant + 1);
        EXPECT_EQ(essai::enTexte(bureau.ecritures().back().valeur), essai::enTexte(c.valeur));
    }
    EXPECT_TRUE(memeElement(bureau.ecritures().front().element, app));
}

// An element of another backend, or none, never reaches the interface.
TEST_F(BackendMacOS, ElementEtrangerOuAbsent) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    const Element etranger = bureau.application(42);
    for (const Element& e : {etranger, Element()}) {
        ValeurOpt v = Valeur("ancienne");
        Element trouve = etranger;
        int32_t pid = -1;
        EXPECT_EQ(mac->copierValeursMultiples(e, {"AXRole"}, v), kAXErrorIllegalArgument);
        EXPECT_FALSE(v);
        EXPECT_EQ(mac->copierValeur(e, "AXRole", v), kAXErrorIllegalArgument);
        EXPECT_EQ(mac->copierNomsAttributs(e, v), kAXErrorIllegalArgument);
        EXPECT_EQ(mac->ecrireValeur(e, "AXEnhancedUserInterface", true), kAXErrorIllegalArgument);
        EXPECT_EQ(mac->copierElementALaPosition(e, 1, 1, trouve), kAXErrorIllegalArgument);
        EXPECT_FALSE(trouve);
        EXPECT_EQ(mac->pidDeElement(e, pid), kAXErrorIllegalArgument);
        EXPECT_EQ(pid, -1);
        EXPECT_EQ(mac->fixerDelaiMessages(e, 0.2f), kAXErrorIllegalArgument);
    }
    EXPECT_EQ(bureau.requetes(), 0u);
}

// A failed request hands nothing over; a later success on the same holder releases nothing twice.
TEST_F(BackendMacOS, RequetesEchoueesEtReussies) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    Element app = bureau.application(42);
    bureau.fixer(app, "AXTitle", "Titre");
    Element cible = elementMac(app);
    ValeurOpt v;
    bureau.figer(42, true);
    EXPECT_EQ(mac->copierValeursMultiples(cible, {"AXRole", "AXTitle"}, v), kAXErrorCannotComplete);
    EXPECT_FALSE(v);
    bureau.figer(42, false);
    ASSERT_EQ(mac->copierValeursMultiples(cible, {"AXRole", "AXTitle", "AXURL"}, v), kAXErrorSuccess);
    ASSERT_TRUE(v && v->tableau());
    const Tableau& t = *v->tableau();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(*t[0].si<std::string>(), "AXApplication");
    EXPECT_EQ(*t[1].si<std::string>(), "Titre");
    EXPECT_EQ(t[2].si<ErreurAX>()->code, kAXErrorAttributeUnsupported);
    EXPECT_EQ(mac->copierValeur(cible, "AXURL", v), kAXErrorAttributeUnsupported);
    EXPECT_FALSE(v);
}

// A batch read may hold kCFNull for an attribute the element does not support: it is that error
// at its place, as the error value the read may give instead; kCFNull is no member of a batch
// when it is the whole answer.
TEST_F(BackendMacOS, LotQuiTientCFNull) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    Element app = bureau.application(42);
    Element cible = elementMac(app);
    const Valeur nul = ValeurAutre{"CFNull"};
    const struct {
        const char* nom;
        Valeur lot;
        std::string attendu;
    } cas[] = {
        {"seul", Tableau{nul}, "[erreur -25205;]"},
        {"entre deux valeurs", Tableau{"AXApplication", nul, Tableau{}}, "[texte AXApplication;erreur -25205;[];]"},
        {"à la place du tableau", nul, "autre CFNull"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        bureau.remplacerLot(app, c.lot);
        ValeurOpt v;
        EXPECT_EQ(mac->copierValeursMultiples(cible, {"AXRole", "AXTitle", "AXChildren"}, v), kAXErrorSuccess);
        EXPECT_EQ(essai::enTexte(v), c.attendu);
    }
}

// Executable paths as long as a process's may be (PROC_PIDPATHINFO_MAXSIZE bytes with the
// terminating zero) are read whole from the process list and from a bundle.
TEST_F(BackendMacOS, CheminsExecutablesLongs) {
    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    for (const size_t longueur : {size_t{PATH_MAX} - 1, size_t{PATH_MAX} + 1, size_t{PROC_PIDPATHINFO_MAXSIZE} - 1}) {
        SCOPED_TRACE(longueur);
        const std::string bundle = "/Applications/Long.app";
        const std::string executable = bundle + "/" + std::string(longueur - bundle.size() - 1, 'x');
        bureau.ajouterBundle(bundle, "org.exemple.long", executable);
        bureau.ajouterProcessus(7, executable);
        EXPECT_EQ(mac->cheminExecutable(7), executable);
        EXPECT_EQ(mac->executableDeBundle(bundle), executable);
        bureau.retirerProcessus(7);
    }
}

TEST_F(BackendMacOS, RefCFRelacheUneSeuleFois) {
    RefCF<CFTypeRef> a = chaine(std::string("a"));
    RefCF<CFTypeRef> b = std::move(a);
    EXPECT_FALSE(a);
    a = std::move(b);
    EXPECT_TRUE(a);
    EXPECT_EQ(standin::objetsVivants(), 1);
    CFTypeRef* place = a.sortie();
    EXPECT_EQ(standin::objetsVivants(), 0) << "what the holder held goes before a Copy call writes";
    *place = CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0);
    EXPECT_EQ(standin::objetsVivants(), 1);
    a = RefCF<CFTypeRef>();
    EXPECT_EQ(standin::objetsVivants(), 0);
}

}  // namespace
}  // namespace tarmilo
