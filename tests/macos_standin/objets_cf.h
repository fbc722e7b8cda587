// Inside the stand-in: CoreFoundation objects, their registry and the conversions between them
// and the simulated desktop's values.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/valeur.h"
#include "platform/simule/bureau_simule.h"

namespace tarmilo::standin {

enum : CFTypeID {
    TYPE_CHAINE = 1,
    TYPE_URL,
    TYPE_NOMBRE,
    TYPE_BOOLEEN,
    TYPE_TABLEAU,
    TYPE_DICTIONNAIRE,
    TYPE_ELEMENT,
    TYPE_VALEUR_AX,
    TYPE_BUNDLE,
    TYPE_NUL,  // kCFNull's, its only object
    TYPE_OBSERVATEUR,
    TYPE_SOURCE,
    TYPE_BOUCLE,
    PREMIER_TYPE_AUTRE,  // types made by name with `creerObjetDeType`
};

struct ObjetCF {
    explicit ObjetCF(CFTypeID type) : type(type) {}
    virtual ~ObjetCF() = default;
    virtual bool egal(const ObjetCF& autre) const { return this == &autre; }
    // The value the simulated desktop is given when this object is written to an attribute.
    virtual Valeur versValeur() const;
    // Lets go of what the object holds, at its last release.
    virtual void vider() {}

    const CFTypeID type;
    long compte = 1;
    bool constant = false;  // never released (kCFBooleanTrue, the window keys...)
};

struct ChaineCF final : ObjetCF {
    explicit ChaineCF(std::u16string u) : ObjetCF(TYPE_CHAINE), unites(std::move(u)) {}
    bool egal(const ObjetCF& autre) const override;
    Valeur versValeur() const override;
    void vider() override { std::u16string().swap(unites); }
    std::u16string unites;
};

struct UrlCF final : ObjetCF {
    UrlCF(const ChaineCF* texte, std::optional<std::string> chemin)
        : ObjetCF(TYPE_URL), texte(texte), chemin(std::move(chemin)) {}
    Valeur versValeur() const override;
    void vider() override;
    const ChaineCF* texte;              // held
    std::optional<std::string> chemin;  // a file URL's path, as bytes
};

struct NombreCF final : ObjetCF {
    NombreCF() : ObjetCF(TYPE_NOMBRE) {}
    bool egal(const ObjetCF& autre) const override;
    Valeur versValeur() const override;
    double enReel() const { return flottant ? reel : static_cast<double>(entier); }
    bool flottant = true;
    double reel = 0;
    int64_t entier = 0;
};

struct BooleenCF final : ObjetCF {
    explicit BooleenCF(bool v) : ObjetCF(TYPE_BOOLEEN), valeur(v) { constant = true; }
    Valeur versValeur() const override { return valeur; }
    bool valeur;
};

struct TableauCF final : ObjetCF {
    TableauCF() : ObjetCF(TYPE_TABLEAU) {}
    Valeur versValeur() const override;
    void vider() override;
    std::vector<CFTypeRef> membres;  // held
};

struct DictionnaireCF final : ObjetCF {
    DictionnaireCF() : ObjetCF(TYPE_DICTIONNAIRE) {}
    void vider() override;
    CFTypeRef valeurDe(std::u16string_view cle) const;
    std::vector<std::pair<CFTypeRef, CFTypeRef>> membres;  // held, in the order given
};

struct ElementAX final : ObjetCF {
    explicit ElementAX(Element s) : ObjetCF(TYPE_ELEMENT), simule(std::move(s)) {}
    bool egal(const ObjetCF& autre) const override;
    Valeur versValeur() const override { return simule; }
    void vider() override { simule.reset(); }
    Element simule;
};

struct ValeurAX final : ObjetCF {
    ValeurAX(AXValueType sorte, const void* contenu);
    Valeur versValeur() const override;
    static size_t taille(AXValueType sorte);  // 0 for a kind the stand-in does not know
    template <typename T>
    T contenu() const {
        T t;
        static_assert(sizeof t <= sizeof octets);
        std::copy_n(octets.data(), sizeof t, reinterpret_cast<unsigned char*>(&t));
        return t;
    }
    AXValueType sorte;
    std::array<unsigned char, sizeof(CGRect)> octets{};
};

struct BundleCF final : ObjetCF {
    explicit BundleCF(std::string c) : ObjetCF(TYPE_BUNDLE), chemin(std::move(c)) {}
    void vider() override;
    std::string chemin;
    std::optional<const ChaineCF*> identifiant;  // read on first request, then held
};

struct AutreCF final : ObjetCF {
    explicit AutreCF(CFTypeID type) : ObjetCF(type) {}
};

// --- Registry ---
// Ends the process with a message: a misuse the real interface would not survive either.
[[noreturn]] void abandonner(const std::string& message);
// Registers a new object (reference count 1, counted alive) and returns it.
ObjetCF* enregistrer(std::unique_ptr<ObjetCF> objet);
template <typename T, typename... A>
T* creer(A&&... args) {
    return static_cast<T*>(enregistrer(std::make_unique<T>(std::forward<A>(args)...)));
}
// A constant object, never counted nor released.
ObjetCF* constante(std::unique_ptr<ObjetCF> objet);
// The live object behind a reference; ends the process for a released or unknown one.
ObjetCF& objet(CFTypeRef ref, const char* fonction);
// The object when it is of that type, else null.
template <typename T>
T* si(CFTypeRef ref, CFTypeID type, const char* fonction) {
    ObjetCF& o = objet(ref, fonction);
    return o.type == type ? static_cast<T*>(&o) : nullptr;
}
// The object, which must be of that type.
template <typename T>
T& exiger(CFTypeRef ref, CFTypeID type, const char* fonction) {
    if (T* t = si<T>(ref, type, fonction)) return *t;
    abandonner(std::string(fonction) + " : objet d'un autre type");
}
// An object as the interface's reference type.
template <typename R>
R ref(const ObjetCF* o) {
    return reinterpret_cast<R>(o);
}
// Releases a reference held by an object of the stand-in.
void relacher(CFTypeRef ref);

// --- Text ---
// UTF-8 as UTF-16; an invalid byte becomes U+FFFD, or, when `strict`, makes the result none.
std::optional<std::u16string> utf16(std::string_view utf8, bool strict);
std::string utf8(std::u16string_view utf16);
const ChaineCF* nouvelleChaine(std::string_view utf8);

// --- The simulated desktop the interfaces answer from ---
// The desktop installed; ends the process when there is none.
BureauSimule& bureau();
// The simulated element of a reference, null when it is none or no element.
const Element* elementDe(AXUIElementRef element, const char* fonction);
// The text of a string, none when it is none or no string.
std::optional<std::string> nomDe(CFStringRef nom, const char* fonction);

// --- Observers and the run loop ---
// Forgets the run loop's sources and the refused registrations, with the objects.
void oublierObservateurs();

// --- The simulated desktop's values as CoreFoundation objects (Create rule) ---
CFTypeRef versCF(const Valeur& valeur);
// The dictionary representation of a rectangle, as CoreGraphics makes it.
CFTypeRef dictionnaireDeRect(const Rect& r);

}  // namespace tarmilo::standin
