// The backend's edge with CoreFoundation: elements, strings and values in both directions.
#include "platform/macos/conversions_cf.h"

#include <utf8proc.h>

#include <optional>
#include <utility>

namespace tarmilo::macos {
namespace {

// An element of this backend: a retained AXUIElementRef, the same element as another one when
// CFEqual says so.
class ElementMac final : public ElementPlateforme {
public:
    explicit ElementMac(AXUIElementRef ref) : ref_(RefCF<AXUIElementRef>::retenir(ref)) {}
    bool egal(const ElementPlateforme& autre) const override {
        const auto* e = dynamic_cast<const ElementMac*>(&autre);
        return e && CFEqual(ref_.get(), e->ref_.get());
    }
    AXUIElementRef ref() const { return ref_.get(); }

private:
    RefCF<AXUIElementRef> ref_;
};

void ajouterUtf8(std::string& sortie, char32_t c) {
    utf8proc_uint8_t octets[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), octets);
    sortie.append(reinterpret_cast<const char*>(octets), static_cast<size_t>(n));
}

bool surrogatHaut(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool surrogatBas(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The name CoreFoundation gives a type ("CFDictionary", "CFDate"...).
std::string nomDuType(CFTypeID type) {
    RefCF<CFStringRef> description(CFCopyTypeIDDescription(type));
    return description ? texteDeCF(description.get()) : std::string();
}

// A member of an array or dictionary, which CoreFoundation never holds as null.
Valeur membre(CFTypeRef valeur) { return valeurDeCF(valeur).value_or(Valeur(ValeurAutre{})); }

Url urlDeCF(CFURLRef url) {
    RefCF<CFURLRef> absolue(CFURLCopyAbsoluteURL(url));
    CFStringRef texte = absolue ? CFURLGetString(absolue.get()) : nullptr;
    return Url{texte ? texteDeCF(texte) : std::string()};
}

Nombre nombreDeCF(CFNumberRef nombre) {
    double valeur = 0;
    // A value that a double cannot hold exactly (a large 64-bit integer) comes out rounded,
    // which is all tarmilo needs of it.
    CFNumberGetValue(nombre, kCFNumberDoubleType, &valeur);
    return Nombre{valeur};
}

// An array, each member converted by `convertir`.
Tableau tableauDeCF(CFArrayRef tableau, Valeur (*convertir)(CFTypeRef) = membre) {
    const CFIndex taille = CFArrayGetCount(tableau);
    Tableau membres;
    membres.reserve(static_cast<size_t>(taille));
    for (CFIndex i = 0; i < taille; ++i) membres.push_back(convertir(CFArrayGetValueAtIndex(tableau, i)));
    return membres;
}

// A member of a batch read: kCFNull, which the interface may give in place of an error for an
// attribute the element does not support, is that error.
Valeur membreDuLot(CFTypeRef valeur) {
    if (CFGetTypeID(valeur) == CFNullGetTypeID()) return ErreurAX{kAXErrorAttributeUnsupported};
    return membre(valeur);
}

template <typename T>
std::optional<T> contenuAX(AXValueRef valeur, AXValueType sorte) {
    T contenu{};
    if (!AXValueGetValue(valeur, sorte, &contenu)) return std::nullopt;
    return contenu;
}

Valeur valeurAX(AXValueRef valeur) {
    const AXValueType sorte = AXValueGetType(valeur);
    switch (sorte) {
        case kAXValueTypeCGPoint:
            if (auto p = contenuAX<CGPoint>(valeur, sorte)) return geometrieVerifiee(Point{p->x, p->y});
            break;
        case kAXValueTypeCGSize:
            if (auto t = contenuAX<CGSize>(valeur, sorte)) return geometrieVerifiee(Taille{t->width, t->height});
            break;
        case kAXValueTypeCGRect:
            if (auto r = contenuAX<CGRect>(valeur, sorte))
                return geometrieVerifiee(Rect{r->origin.x, r->origin.y, r->size.width, r->size.height});
            break;
        case kAXValueTypeCFRange:
            if (auto p = contenuAX<CFRange>(valeur, sorte)) return Plage{p->location, p->length};
            break;
        case kAXValueTypeAXError:
            if (auto code = contenuAX<::AXError>(valeur, sorte)) return ErreurAX{*code};
            break;
        default: break;
    }
    return ValeurAutre{"AXValue"};
}

template <typename T>
RefCF<CFTypeRef> valeurAXDe(AXValueType sorte, const T& contenu) {
    return RefCF<CFTypeRef>(AXValueCreate(sorte, &contenu));
}

// The window dictionary keys by the names tarmilo reads them under, whatever text the
// constants hold.
const std::pair<const CFStringRef*, const char*> CLES_FENETRE[] = {
    {&kCGWindowOwnerPID, "kCGWindowOwnerPID"}, {&kCGWindowOwnerName, "kCGWindowOwnerName"},
    {&kCGWindowNumber, "kCGWindowNumber"},     {&kCGWindowLayer, "kCGWindowLayer"},
    {&kCGWindowAlpha, "kCGWindowAlpha"},       {&kCGWindowBounds, "kCGWindowBounds"},
};

std::string nomDeCle(CFStringRef cle) {
    for (const auto& [constante, nom] : CLES_FENETRE)
        if (CFEqual(cle, *constante)) return nom;
    return texteDeCF(cle);
}

// The bounds as a rectangle when CoreGraphics accepts their dictionary and its numbers are
// screen coordinates; any other value as it is.
Valeur valeurDeFenetre(CFStringRef cle, CFTypeRef valeur) {
    CGRect r{};
    if (CFEqual(cle, kCGWindowBounds) && CFGetTypeID(valeur) == CFDictionaryGetTypeID() &&
        CGRectMakeWithDictionaryRepresentation(static_cast<CFDictionaryRef>(valeur), &r)) {
        Valeur bornes = Rect{r.origin.x, r.origin.y, r.size.width, r.size.height};
        if (geometrieAdmise(bornes)) return bornes;
    }
    return membre(valeur);
}

}  // namespace

Element elementDeAX(AXUIElementRef ref) { return ref ? std::make_shared<const ElementMac>(ref) : Element(); }

AXUIElementRef referenceAX(const Element& element) {
    const auto* e = dynamic_cast<const ElementMac*>(element.get());
    return e ? e->ref() : nullptr;
}

std::string texteDeCF(CFStringRef chaine) {
    const CFIndex longueur = CFStringGetLength(chaine);
    std::u16string unites(static_cast<size_t>(longueur), u'\0');
    CFStringGetCharacters(chaine, CFRange{0, longueur}, reinterpret_cast<UniChar*>(unites.data()));
    std::string utf8;
    utf8.reserve(unites.size());
    for (size_t i = 0; i < unites.size(); ++i) {
        char32_t c = unites[i];
        if (surrogatHaut(c) && i + 1 < unites.size() && surrogatBas(unites[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (unites[++i] - 0xDC00);
        else if (surrogatHaut(c) || surrogatBas(c))
            c = 0xFFFD;
        ajouterUtf8(utf8, c);
    }
    return utf8;
}

ValeurOpt valeurDeCF(CFTypeRef valeur) {
    if (!valeur) return std::nullopt;
    const CFTypeID type = CFGetTypeID(valeur);
    if (type == CFStringGetTypeID()) return Valeur(texteDeCF(static_cast<CFStringRef>(valeur)));
    if (type == CFURLGetTypeID()) return Valeur(urlDeCF(static_cast<CFURLRef>(valeur)));
    // Tested before numbers: a boolean is its own type, whatever Foundation makes of it.
    if (type == CFBooleanGetTypeID()) return Valeur(CFBooleanGetValue(static_cast<CFBooleanRef>(valeur)) != 0);
    if (type == CFNumberGetTypeID()) return Valeur(nombreDeCF(static_cast<CFNumberRef>(valeur)));
    if (type == AXUIElementGetTypeID()) return Valeur(elementDeAX(static_cast<AXUIElementRef>(valeur)));
    if (type == CFArrayGetTypeID()) return Valeur(tableauDeCF(static_cast<CFArrayRef>(valeur)));
    if (type == AXValueGetTypeID()) return valeurAX(static_cast<AXValueRef>(valeur));
    return Valeur(ValeurAutre{nomDuType(type)});
}

ValeurOpt valeursDuLot(CFTypeRef valeurs) {
    if (!valeurs || CFGetTypeID(valeurs) != CFArrayGetTypeID()) return valeurDeCF(valeurs);
    return Valeur(tableauDeCF(static_cast<CFArrayRef>(valeurs), membreDuLot));
}

std::optional<DictionnaireFenetre> fenetreDeCF(CFTypeRef fenetre) {
    if (!fenetre || CFGetTypeID(fenetre) != CFDictionaryGetTypeID()) return std::nullopt;
    const auto dictionnaire = static_cast<CFDictionaryRef>(fenetre);
    const auto taille = static_cast<size_t>(CFDictionaryGetCount(dictionnaire));
    std::vector<const void*> cles(taille), valeurs(taille);
    CFDictionaryGetKeysAndValues(dictionnaire, cles.data(), valeurs.data());
    DictionnaireFenetre membres;
    membres.reserve(taille);
    for (size_t i = 0; i < taille; ++i) {
        if (CFGetTypeID(cles[i]) != CFStringGetTypeID()) return std::nullopt;
        const auto cle = static_cast<CFStringRef>(cles[i]);
        membres.push_back(EntreeFenetre{nomDeCle(cle), valeurDeFenetre(cle, valeurs[i])});
    }
    return membres;
}

RefCF<CFStringRef> chaineCF(const std::string& texte) {
    return RefCF<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(texte.data()),
                                                      static_cast<CFIndex>(texte.size()), kCFStringEncodingUTF8,
                                                      false));
}

RefCF<CFArrayRef> tableauDeChaines(const std::vector<std::string>& noms) {
    std::vector<RefCF<CFStringRef>> chaines;
    std::vector<const void*> membres;
    chaines.reserve(noms.size());
    for (const std::string& nom : noms) {
        if (!chaines.emplace_back(chaineCF(nom))) return RefCF<CFArrayRef>();
        membres.push_back(chaines.back().get());
    }
    return RefCF<CFArrayRef>(CFArrayCreate(kCFAllocatorDefault, membres.data(), static_cast<CFIndex>(membres.size()),
                                           &kCFTypeArrayCallBacks));
}

RefCF<CFTypeRef> cfDeValeur(const Valeur& valeur) {
    if (const auto* s = valeur.si<std::string>()) {
        RefCF<CFStringRef> chaine = chaineCF(*s);
        return RefCF<CFTypeRef>::retenir(chaine.get());
    }
    if (const auto* n = valeur.si<Nombre>())
        return RefCF<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &n->valeur));
    if (const auto* b = valeur.si<bool>()) return RefCF<CFTypeRef>::retenir(*b ? kCFBooleanTrue : kCFBooleanFalse);
    if (const auto* e = valeur.si<Element>()) return RefCF<CFTypeRef>::retenir(referenceAX(*e));
    if (const auto* p = valeur.si<Point>()) return valeurAXDe(kAXValueTypeCGPoint, CGPoint{p->x, p->y});
    if (const auto* t = valeur.si<Taille>()) return valeurAXDe(kAXValueTypeCGSize, CGSize{t->largeur, t->hauteur});
    if (const auto* r = valeur.si<Rect>())
        return valeurAXDe(kAXValueTypeCGRect, CGRect{{r->x, r->y}, {r->largeur, r->hauteur}});
    if (const auto* p = valeur.si<Plage>())
        return valeurAXDe(kAXValueTypeCFRange,
                          CFRange{static_cast<CFIndex>(p->debut), static_cast<CFIndex>(p->longueur)});
    return RefCF<CFTypeRef>();
}

}  // namespace tarmilo::macos
