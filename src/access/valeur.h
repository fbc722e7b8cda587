// Accessibility elements, error codes and attribute values as tarmilo sees them, whatever
// the backend: an element is a counted reference whose identity only its backend can tell,
// and a value carries its kind so that the readers can test it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarmilo {

// The AXError codes.
using AXError = int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;
inline constexpr AXError kAXErrorInvalidUIElementObserver = -25203;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorActionUnsupported = -25206;
inline constexpr AXError kAXErrorNotificationUnsupported = -25207;
inline constexpr AXError kAXErrorNotImplemented = -25208;
inline constexpr AXError kAXErrorNotificationAlreadyRegistered = -25209;
inline constexpr AXError kAXErrorNotificationNotRegistered = -25210;
inline constexpr AXError kAXErrorAPIDisabled = -25211;
inline constexpr AXError kAXErrorNoValue = -25212;
inline constexpr AXError kAXErrorParameterizedAttributeUnsupported = -25213;
inline constexpr AXError kAXErrorNotEnoughPrecision = -25214;

// A backend's element. Two references denote the same element when `egal` says so.
class ElementPlateforme {
public:
    virtual ~ElementPlateforme() = default;
    virtual bool egal(const ElementPlateforme& autre) const = 0;
};

using Element = std::shared_ptr<const ElementPlateforme>;

// CFEqual on two element references: false when either is absent.
inline bool memeElement(const Element& a, const Element& b) { return a && b && (a == b || a->egal(*b)); }

struct Url {
    std::string absolue;  // absolute string; empty when the address gives none
};
struct Nombre {
    double valeur = 0;
};
struct Point {
    double x = 0, y = 0;
};
struct Taille {
    double largeur = 0, hauteur = 0;
};
struct Rect {
    double x = 0, y = 0, largeur = 0, hauteur = 0;
};
struct Plage {
    int64_t debut = 0, longueur = 0;
};
struct ErreurAX {
    AXError code = 0;  // a per-attribute failure inside a batch read
};
struct ValeurAutre {
    std::string type;  // the platform's name of a kind tarmilo does not read
};

struct Valeur;
using Tableau = std::vector<Valeur>;

// One attribute value. Arrays are shared, so copying a value is cheap.
struct Valeur {
    std::variant<std::string, Url, Nombre, bool, Element, std::shared_ptr<Tableau>, Point, Taille, Rect, Plage,
                 ErreurAX, ValeurAutre>
        contenu;

    Valeur() = default;
    template <typename T>
    Valeur(T v) : contenu(std::move(v)) {}
    Valeur(const char* s) : contenu(std::string(s)) {}
    Valeur(Tableau t) : contenu(std::make_shared<Tableau>(std::move(t))) {}

    template <typename T>
    const T* si() const {
        return std::get_if<T>(&contenu);
    }
    const Tableau* tableau() const {
        auto p = si<std::shared_ptr<Tableau>>();
        return p && *p ? p->get() : nullptr;
    }
    // The array when no other value shares it, so that its members can be moved out.
    Tableau* tableauExclusif() {
        auto p = std::get_if<std::shared_ptr<Tableau>>(&contenu);
        return p && *p && p->use_count() == 1 ? p->get() : nullptr;
    }
};

using ValeurOpt = std::optional<Valeur>;

// The screen coordinates tarmilo computes with: finite numbers within ±2³¹, so that midpoints,
// sums and casts to the 32-bit coordinates of the platforms stay defined.
inline constexpr double COORDONNEE_MAX = 2147483648.0;
inline bool coordonneeAdmise(double v) { return v >= -COORDONNEE_MAX && v <= COORDONNEE_MAX; }

// Whether a value read from another process may be used as what it holds: not a point, size or
// rectangle with a coordinate outside that range.
inline bool geometrieAdmise(const Valeur& v) {
    if (const Point* p = v.si<Point>()) return coordonneeAdmise(p->x) && coordonneeAdmise(p->y);
    if (const Taille* t = v.si<Taille>()) return coordonneeAdmise(t->largeur) && coordonneeAdmise(t->hauteur);
    if (const Rect* r = v.si<Rect>())
        return coordonneeAdmise(r->x) && coordonneeAdmise(r->y) && coordonneeAdmise(r->largeur) &&
               coordonneeAdmise(r->hauteur);
    return true;
}

// The value as tarmilo takes it: a geometry not admitted is a value of another kind ("AXValue"),
// as when the platform cannot read it; every other value unchanged.
inline Valeur geometrieVerifiee(Valeur v) {
    if (!geometrieAdmise(v)) return ValeurAutre{"AXValue"};
    return v;
}

}  // namespace tarmilo
