// Asking a newly followed application to switch on its enhanced accessibility interface.
#pragma once

#include "access/valeur.h"

namespace tarmilo {

void activerInterfaceEnrichie(const Element& application);

}  // namespace tarmilo
