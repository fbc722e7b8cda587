// The macOS backend's conversions on real CoreFoundation, AXValue and AXUIElement objects, made by
// the system's own functions: strings with pairs of surrogates, unpaired ones and invalid UTF-8;
// absolute, relative and file URLs; every kind of CFNumber; booleans; every kind of AXValue;
// arrays holding kCFNull; the system's names of other types; element identity; the values a
// write sends; a window's bounds as CoreGraphics writes them. No permission is needed.
#include <ApplicationServices/ApplicationServices.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "macos/essai_cf.h"
#include "platform/macos/conversions_cf.h"
#include "platform/macos/plateforme_macos.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo::essai {
namespace {

RefCF<CFURLRef> url(const std::string& texte, CFURLRef base = nullptr) {
    RefCF<CFTypeRef> s = chaine(texte);
    return RefCF<CFURLRef>(CFURLCreateWithString(kCFAllocatorDefault, static_cast<CFStringRef>(s.get()), base));
}
RefCF<CFURLRef> urlDeFichier(const std::string& chemin, bool dossier, CFURLRef base = nullptr) {
    const auto* octets = reinterpret_cast<const UInt8*>(chemin.data());
    return RefCF<CFURLRef>(
        base ? CFURLCreateFromFileSystemRepresentationRelativeToBase(kCFAllocatorDefault, octets, std::ssize(chemin),
                                                                     dossier, base)
             : CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, octets, std::ssize(chemin), dossier));
}

std::string converti(const RefCF<CFTypeRef>& cf) { return enTexte(macos::valeurDeCF(cf.get())); }

// UTF-16 from the application, UTF-8 out (casUtf16).
TEST(ConversionsCF, ChainesEtSurrogats) {
    for (const auto& c : casUtf16()) {
        SCOPED_TRACE(c.nom);
        RefCF<CFTypeRef> s = chaine(std::u16string_view(c.unites));
        ASSERT_TRUE(s);
        EXPECT_EQ(macos::texteDeCF(static_cast<CFStringRef>(s.get())), c.utf8);
        EXPECT_EQ(converti(s), "texte " + c.utf8);
    }
}

// Text sent to the system: valid UTF-8 comes back the same; bytes that are no UTF-8 make no
// string, and no array of names holding one.
TEST(ConversionsCF, TexteEnvoye) {
    for (const std::string& texte : {std::string("Éditeur 🎬 « » — … 𝄞"), std::string("a\0b", 3), std::string()}) {
        RefCF<CFStringRef> s = macos::chaineCF(texte);
        ASSERT_TRUE(s) << texte;
        EXPECT_EQ(macos::texteDeCF(s.get()), texte);
    }
    for (const char* invalide : {"\xFF", "caf\xC3", "a\x80z"}) {
        SCOPED_TRACE(invalide);
        EXPECT_FALSE(macos::chaineCF(invalide));
        EXPECT_FALSE(macos::tableauDeChaines({"AXRole", invalide}));
    }
    RefCF<CFArrayRef> noms = macos::tableauDeChaines({"AXRole", "AXTitle", "AXChildren"});
    EXPECT_EQ(enTexte(macos::valeurDeCF(noms.get())), "[texte AXRole;texte AXTitle;texte AXChildren;]");
}

// An address is its absolute string: a relative one resolved against its base, a file's
// percent-encoded; one without a base is given as it is, as the system gives it.
TEST(ConversionsCF, Adresses) {
    RefCF<CFURLRef> base = url("https://a.fr/d1/d2/index.html?v=1");
    RefCF<CFURLRef> dossier = urlDeFichier("/Users/essai/Site", true);
    const struct {
        const char* nom;
        RefCF<CFURLRef> adresse;
        std::string attendue;
    } cas[] = {
        {"absolue", url("https://a.fr/p?q=1#haut"), "url https://a.fr/p?q=1#haut"},
        {"relative à sa base", url("page.html?x=1", base.get()), "url https://a.fr/d1/d2/page.html?x=1"},
        {"relative qui remonte", url("../haut.html", base.get()), "url https://a.fr/d1/haut.html"},
        {"relative sans base", url("relative/page.html"), "url relative/page.html"},
        {"fichier", urlDeFichier("/tmp/a b/é.html", false), "url file:///tmp/a%20b/%C3%A9.html"},
        {"dossier", urlDeFichier("/Applications", true), "url file:///Applications/"},
        {"fichier relatif à un dossier", urlDeFichier("pages/accueil.html", false, dossier.get()),
         "url file:///Users/essai/Site/pages/accueil.html"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ASSERT_TRUE(c.adresse);
        EXPECT_EQ(enTexte(macos::valeurDeCF(c.adresse.get())), c.attendue);
    }
}

// Every kind of CFNumber is read as the double it holds; booleans are no numbers.
TEST(ConversionsCF, NombresDeChaqueSorteEtBooleens) {
    const struct {
        const char* nom;
        RefCF<CFTypeRef> cf;
        std::string attendue;
    } cas[] = {
        {"SInt8", nombre(kCFNumberSInt8Type, int8_t{-128}), "nombre -128"},
        {"SInt16", nombre(kCFNumberSInt16Type, int16_t{-32768}), "nombre -32768"},
        {"SInt32", nombre(kCFNumberSInt32Type, int32_t{2147483647}), "nombre 2147483647"},
        {"SInt64 arrondi", nombre(kCFNumberSInt64Type, int64_t{9007199254740993}), "nombre 9007199254740992"},
        {"Float32", nombre(kCFNumberFloat32Type, 0.1f), "nombre 0.10000000149011612"},
        {"Float64", nombre(kCFNumberFloat64Type, 0.8504), "nombre 0.85040000000000004"},
        {"Char", nombre(kCFNumberCharType, char{1}), "nombre 1"},
        {"Short", nombre(kCFNumberShortType, short{300}), "nombre 300"},
        {"Int", nombre(kCFNumberIntType, -7), "nombre -7"},
        {"Long", nombre(kCFNumberLongType, 1234567890123L), "nombre 1234567890123"},
        {"LongLong", nombre(kCFNumberLongLongType, -1LL), "nombre -1"},
        {"Float", nombre(kCFNumberFloatType, 1.25f), "nombre 1.25"},
        {"Double", nombre(kCFNumberDoubleType, -2.5e-300), "nombre -2.5e-300"},
        {"CFIndex", nombre(kCFNumberCFIndexType, CFIndex{42}), "nombre 42"},
        {"NSInteger", nombre(kCFNumberNSIntegerType, long{-43}), "nombre -43"},
        {"CGFloat", nombre(kCFNumberCGFloatType, CGFloat{2.5}), "nombre 2.5"},
        {"infini", nombre(kCFNumberDoubleType, std::numeric_limits<double>::infinity()), "nombre inf"},
        {"vrai", RefCF<CFTypeRef>::retenir(kCFBooleanTrue), "vrai"},
        {"faux", RefCF<CFTypeRef>::retenir(kCFBooleanFalse), "faux"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ASSERT_TRUE(c.cf);
        EXPECT_EQ(converti(c.cf), c.attendue);
    }
    const ValeurOpt nan = macos::valeurDeCF(nombre(kCFNumberFloat64Type, std::nan("")).get());
    ASSERT_TRUE(nan && nan->si<Nombre>());
    EXPECT_TRUE(std::isnan(nan->si<Nombre>()->valeur));
}

// Every kind of AXValue the interface makes; a geometry beyond the screen's coordinates is of
// another kind, as one the backend cannot read.
TEST(ConversionsCF, AXValuesDeChaqueSorte) {
    const struct {
        const char* nom;
        RefCF<CFTypeRef> cf;
        std::string attendue;
    } cas[] = {
        {"point", valeurAX(kAXValueTypeCGPoint, CGPoint{-1920.5, 3}), "point -1920.5 3"},
        {"taille", valeurAX(kAXValueTypeCGSize, CGSize{800, 600}), "taille 800 600"},
        {"rectangle", valeurAX(kAXValueTypeCGRect, CGRect{{1, -2}, {3.25, 4}}), "rect 1 -2 3.25 4"},
        {"plage", valeurAX(kAXValueTypeCFRange, CFRange{5, 7}), "plage 5 7"},
        {"erreur", valeurAX(kAXValueTypeAXError, kAXErrorNoValue), "erreur -25212"},
        {"point aux bornes de l'écran", valeurAX(kAXValueTypeCGPoint, CGPoint{-2147483648.0, 2147483648.0}),
         "point -2147483648 2147483648"},
        {"point non fini", valeurAX(kAXValueTypeCGPoint, CGPoint{std::nan(""), 3}), "autre AXValue"},
        {"taille infinie", valeurAX(kAXValueTypeCGSize, CGSize{800, INFINITY}), "autre AXValue"},
        {"rectangle au-delà de 2³¹", valeurAX(kAXValueTypeCGRect, CGRect{{1, 2}, {2147483649.0, 4}}), "autre AXValue"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ASSERT_TRUE(c.cf);
        EXPECT_EQ(converti(c.cf), c.attendue);
    }
}

// kCFNull in a batch read's answer is the no-value error at its place; anywhere else, and as the
// whole answer, it is a value of another kind named as the system names it.
TEST(ConversionsCF, TableauxEtCFNull) {
    RefCF<CFTypeRef> texte = chaine(std::string("AXWindow"));
    RefCF<CFTypeRef> sept = nombre(kCFNumberIntType, 7);
    RefCF<CFTypeRef> interieur = tableau({sept.get(), kCFNull});
    RefCF<CFTypeRef> lot = tableau({texte.get(), kCFNull, sept.get(), interieur.get()});
    RefCF<CFTypeRef> vide = tableau({});
    RefCF<CFTypeRef> nul = RefCF<CFTypeRef>::retenir(kCFNull);

    EXPECT_EQ(converti(lot), "[texte AXWindow;autre CFNull;nombre 7;[nombre 7;autre CFNull;];]");
    EXPECT_EQ(enTexte(macos::valeursDuLot(lot.get())),
              "[texte AXWindow;erreur -25212;nombre 7;[nombre 7;autre CFNull;];]");
    EXPECT_EQ(enTexte(macos::valeursDuLot(vide.get())), "[]");
    EXPECT_EQ(enTexte(macos::valeursDuLot(nul.get())), "autre CFNull");
    EXPECT_EQ(enTexte(macos::valeursDuLot(nullptr)), "rien");
}

// Types tarmilo does not read are named as CoreFoundation names them.
TEST(ConversionsCF, AutresTypesNommesParLeSysteme) {
    const UInt8 octets[] = {1, 2, 3};
    RefCF<CFTypeRef> donnees(CFDataCreate(kCFAllocatorDefault, octets, 3));
    RefCF<CFTypeRef> date(CFDateCreate(kCFAllocatorDefault, 0));
    RefCF<CFTypeRef> dictionnaire(CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                     &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    EXPECT_EQ(converti(donnees), "autre CFData");
    EXPECT_EQ(converti(date), "autre CFDate");
    EXPECT_EQ(converti(dictionnaire), "autre CFDictionary");
    EXPECT_EQ(converti(RefCF<CFTypeRef>()), "rien");
}

// Identity is CFEqual on the system's references, never the wrappers; an element in an array is
// one of the backend's.
TEST(ConversionsCF, IdentiteDesElements) {
    RefCF<AXUIElementRef> ref1(AXUIElementCreateApplication(::getpid()));
    RefCF<AXUIElementRef> ref2(AXUIElementCreateApplication(::getpid()));
    RefCF<AXUIElementRef> parent(AXUIElementCreateApplication(::getppid()));
    RefCF<AXUIElementRef> systeme(AXUIElementCreateSystemWide());
    const Element a = macos::elementDeAX(ref1.get()), b = macos::elementDeAX(ref2.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(macos::referenceAX(a), ref1.get());
    EXPECT_NE(macos::referenceAX(a), macos::referenceAX(b)) << "two references";
    EXPECT_TRUE(memeElement(a, b));
    EXPECT_FALSE(memeElement(a, macos::elementDeAX(parent.get())));
    EXPECT_FALSE(memeElement(a, macos::elementDeAX(systeme.get())));
    EXPECT_FALSE(macos::elementDeAX(nullptr));

    RefCF<CFTypeRef> liste = tableau({ref2.get(), systeme.get()});
    const ValeurOpt v = macos::valeurDeCF(liste.get());
    ASSERT_EQ(enTexte(v), "[élément;élément;]");
    EXPECT_TRUE(memeElement(*v->tableau()->at(0).si<Element>(), a));
    EXPECT_FALSE(memeElement(*v->tableau()->at(1).si<Element>(), a));

    std::unique_ptr<Plateforme> mac = creerPlateformeNative();
    int32_t pid = -1;
    EXPECT_EQ(mac->pidDeElement(mac->creerElementApplication(::getpid()), pid), kAXErrorSuccess);
    EXPECT_EQ(pid, ::getpid());
}

// What a write sends, read back by the system's own conversions, is the value written; a kind
// with no form to send makes nothing.
TEST(ConversionsCF, ValeursEnvoyees) {
    RefCF<AXUIElementRef> ref(AXUIElementCreateApplication(::getpid()));
    const Element application = macos::elementDeAX(ref.get());
    const Valeur envoyables[] = {
        true, false, "𝄞 clé « »", Nombre{2.5}, Point{-1, 2}, Taille{3, 4}, Rect{1, 2, 3, 4}, Plage{0, 9},
    };
    for (const Valeur& v : envoyables) {
        RefCF<CFTypeRef> cf = macos::cfDeValeur(v);
        ASSERT_TRUE(cf) << enTexte(v);
        EXPECT_EQ(enTexte(macos::valeurDeCF(cf.get())), enTexte(v));
    }
    RefCF<CFTypeRef> element = macos::cfDeValeur(application);
    ASSERT_TRUE(element);
    EXPECT_TRUE(CFEqual(element.get(), ref.get()));
    for (const Valeur& v : {Valeur(Url{"https://a.fr/"}), Valeur(Tableau{Nombre{1}}), Valeur(ErreurAX{-25200}),
                            Valeur(ValeurAutre{"CFDate"}), Valeur("\xFF")})
        EXPECT_FALSE(macos::cfDeValeur(v)) << enTexte(v);
}

// A window's bounds as CoreGraphics writes them into a dictionary come back as the rectangle.
TEST(ConversionsCF, BornesDeFenetreDeCoreGraphics) {
    RefCF<CFDictionaryRef> bornes(CGRectCreateDictionaryRepresentation(CGRect{{-1920, 20.5}, {800, 600}}));
    RefCF<CFTypeRef> pid = nombre(kCFNumberIntType, 412);
    const void* cles[] = {kCGWindowOwnerPID, kCGWindowBounds};
    const void* valeurs[] = {pid.get(), bornes.get()};
    RefCF<CFDictionaryRef> fenetre(CFDictionaryCreate(
        kCFAllocatorDefault, cles, valeurs, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    const auto membres = macos::fenetreDeCF(fenetre.get());
    ASSERT_TRUE(membres);
    std::map<std::string, std::string> lus;
    for (const EntreeFenetre& e : *membres) lus[e.cle] = enTexte(e.valeur);
    EXPECT_EQ(lus, (std::map<std::string, std::string>{{"kCGWindowOwnerPID", "nombre 412"},
                                                       {"kCGWindowBounds", "rect -1920 20.5 800 600"}}));
}

}  // namespace
}  // namespace tarmilo::essai
