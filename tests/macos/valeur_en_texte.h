// A value as tarmilo sees it, written out with its kind ("texte …", "url …", "nombre …",
// "[…;…;]"), so that a table of cases compares whole values.
#pragma once

#include <iomanip>
#include <sstream>
#include <string>

#include "access/valeur.h"

namespace tarmilo::essai {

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

}  // namespace tarmilo::essai
