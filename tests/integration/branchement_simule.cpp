// The integration tests run over the simulated desktop itself.
#include "integration/branchement.h"

namespace tarmilo {

void brancherBureau(BureauSimule* bureau) { installerPlateforme(bureau); }

}  // namespace tarmilo
