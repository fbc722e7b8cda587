// Running a pass and turning its result into the known zones, error and diagnostic lines.
#pragma once

#include "access/valeur.h"

namespace tarmilo {

void lancerPasse(const Element& application);

}  // namespace tarmilo
