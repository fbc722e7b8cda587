// How the integration tests reach their simulated desktop. There are two test executables
// built from the same tests, each with its own definition: the desktop is the platform itself
// (branchement_simule.cpp), or the macOS backend runs over a stand-in of its system interfaces
// that answers from the desktop (tests/macos_standin/branchement_macos.cpp).
#pragma once

#include "platform/simule/bureau_simule.h"

namespace tarmilo {

// Installs the platform over `bureau`; with none, uninstalls it and checks what it left.
void brancherBureau(BureauSimule* bureau);

}  // namespace tarmilo
