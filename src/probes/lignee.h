// The lineage of an element: it and its first ancestors with every attribute, each value in a
// few characters. A diagnostic text for the point probe under --inspecter.
#pragma once

#include <string>

#include "access/valeur.h"

namespace tarmilo {

// Most levels one lineage describes, the element itself included.
inline constexpr int NIVEAUX_LIGNEE = 6;

// "niveau 0 {…} ← niveau 1 {…} ← …", at most six levels; empty when the element's attribute
// names cannot be read.
std::string decrireLignee(const Element& element);

// The short rendering of any attribute value.
std::string valeurCourte(const ValeurOpt& valeur);

}  // namespace tarmilo
