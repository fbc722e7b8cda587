// Accessibility trust: asked of the platform, kept in `confiance`, each change reported.
#pragma once

namespace tarmilo {

void verifierConfiance();

}  // namespace tarmilo
