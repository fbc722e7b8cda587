// What the tests of the macOS backend's conversions share, over the stand-in and on the real
// frameworks alike: CoreFoundation values made by the system's own functions; a value as tarmilo
// sees it written out with its kind ("texte …", "url …", "nombre …", "[…;…;]"), so that a table
// of cases compares whole values; and the strings of UTF-16 an application may send with the
// UTF-8 tarmilo makes of them.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "access/valeur.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo::essai {

using macos::RefCF;

inline RefCF<CFTypeRef> chaine(std::u16string_view u) {
    return RefCF<CFTypeRef>(
        CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(u.data()), std::ssize(u)));
}
inline RefCF<CFTypeRef> chaine(const std::string& utf8) {
    return RefCF<CFTypeRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                                    std::ssize(utf8), kCFStringEncodingUTF8, false));
}
template <typename T>
RefCF<CFTypeRef> nombre(CFNumberType sorte, T valeur) {
    return RefCF<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, sorte, &valeur));
}
template <typename T>
RefCF<CFTypeRef> valeurAX(AXValueType sorte, T contenu) {
    return RefCF<CFTypeRef>(AXValueCreate(sorte, &contenu));
}
inline RefCF<CFTypeRef> tableau(const std::vector<CFTypeRef>& membres) {
    std::vector<const void*> m(membres.begin(), membres.end());
    return RefCF<CFTypeRef>(CFArrayCreate(kCFAllocatorDefault, m.data(), std::ssize(m), &kCFTypeArrayCallBacks));
}

inline std::string nombreEnTexte(double d) {
    std::ostringstream o;
    o << std::setprecision(17) << d;
    return o.str();
}

inline std::string enTexte(const ValeurOpt& v) {
    if (!v) return "rien";
    if (const auto* s = v->si<std::string>()) return "texte " + *s;
    if (const auto* u = v->si<Url>()) return "url " + u->absolue;
    if (const auto* n = v->si<Nombre>()) return "nombre " + nombreEnTexte(n->valeur);
    if (const auto* b = v->si<bool>()) return *b ? "vrai" : "faux";
    if (v->si<Element>()) return "élément";
    if (const auto* p = v->si<Point>()) return "point " + nombreEnTexte(p->x) + " " + nombreEnTexte(p->y);
    if (const auto* t = v->si<Taille>()) return "taille " + nombreEnTexte(t->largeur) + " " + nombreEnTexte(t->hauteur);
    if (const auto* r = v->si<Rect>())
        return "rect " + nombreEnTexte(r->x) + " " + nombreEnTexte(r->y) + " " + nombreEnTexte(r->largeur) + " " +
               nombreEnTexte(r->hauteur);
    if (const auto* p = v->si<Plage>()) return "plage " + std::to_string(p->debut) + " " + std::to_string(p->longueur);
    if (const auto* e = v->si<ErreurAX>()) return "erreur " + std::to_string(e->code);
    if (const auto* a = v->si<ValeurAutre>()) return "autre " + a->type;
    std::string t = "[";
    for (const Valeur& m : *v->tableau()) t += enTexte(m) + ";";
    return t + "]";
}

// UTF-16 from the application, UTF-8 out: pairs joined, each unpaired surrogate one U+FFFD,
// everything else kept.
struct CasUtf16 {
    const char* nom;
    std::u16string unites;
    std::string utf8;
};
inline const std::vector<CasUtf16>& casUtf16() {
    static const std::vector<CasUtf16> cas = {
        {"hors du plan de base", u"a\U0001F600b\U00010348",
         "a\xF0\x9F\x98\x80"
         "b\xF0\x90\x8D\x88"},
        {"haut isolé en fin", u"ab\xD83D", "ab\xEF\xBF\xBD"},
        {"bas isolé au milieu", u"a\xDE00z", "a\xEF\xBF\xBDz"},
        {"haut suivi d'une paire", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"paire à l'envers", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nul et commandes gardés", std::u16string(u"a\0\x1B", 3), std::string("a\0\x1B", 3)},
        {"plan de base", u"é€… « »", "\xC3\xA9\xE2\x82\xAC\xE2\x80\xA6 \xC2\xAB \xC2\xBB"},
        {"vide", u"", ""},
    };
    return cas;
}

}  // namespace tarmilo::essai
