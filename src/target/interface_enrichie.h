// The followed application's enhanced accessibility interface: switched on at each adoption,
// and switched off again where tarmilo found it off.
#pragma once

#include "access/valeur.h"

namespace tarmilo {

// Switches on AXEnhancedUserInterface and AXManualAccessibility on a newly followed application,
// each read first, and says in an "info" line how each write went. What was off and is now on is
// remembered, to be switched off by `eteindreInterfaceEnrichie`.
void activerInterfaceEnrichie(const Element& application);

// Switches off what `activerInterfaceEnrichie` switched on, and forgets it. An application that
// does not answer costs one messaging timeout: what is left then stays as it is.
void eteindreInterfaceEnrichie();

}  // namespace tarmilo
