// The batch read of an element's attributes, and what the core makes of its values: an element
// held, an element's parent, the text held, a one-line label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "access/valeur.h"

namespace tarmilo {

// User-perceived characters a label keeps (libelleDe).
inline constexpr int64_t LONGUEUR_LIBELLE = 40;

struct LectureAttributs {
    AXError erreur = kAXErrorSuccess;  // code of the whole request
    std::vector<ValeurOpt> valeurs;    // one per requested name
    std::vector<AXError> erreurs;      // one per requested name
};

// Asks several attributes of one element in one request; never fails its caller.
LectureAttributs lireAttributs(const Element& element, const std::vector<std::string>& noms);
// The same into `sortie`, whose arrays are reused (a walk reads thousands of elements).
void lireAttributs(const Element& element, const std::vector<std::string>& noms, LectureAttributs& sortie);

// The element a value holds; null when it holds none (no value, another kind, a null element).
Element elementDe(const ValeurOpt& valeur);

// An element's parent, read alone (AXParent).
struct Parent {
    Element element;      // null when none was read
    bool sommet = false;  // none because the element tops its tree: the request succeeded and
                          // AXParent holds no element, has no value or is not supported
};
Parent lireParent(const Element& element);

// The text of a value: a string unchanged, a URL's absolute string, otherwise "".
std::string texte(const ValeurOpt& valeur);
// The same without a copy, valid while the value lives.
std::string_view texteVue(const ValeurOpt& valeur);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8Repare(std::string_view texte);

// A one-line label: line feeds become spaces, space separators and tabs are trimmed at both
// ends, and beyond LONGUEUR_LIBELLE user-perceived characters the text is cut and ends in "…".
std::string tronquer(std::string_view texte);

// The label of an element: its title cut by `tronquer` or, when that is empty, its description
// cut the same way.
std::string libelleDe(const ValeurOpt& titre, const ValeurOpt& description);

}  // namespace tarmilo
