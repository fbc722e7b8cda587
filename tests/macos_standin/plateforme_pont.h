// The macOS backend as the tests of the core see it when it runs over the stand-in: the
// elements it hands out also stand for the simulated elements they come from, so that a test
// may compare them with the elements it built and hand them back to the simulated desktop, and
// the simulated elements a test hands to the core reach the backend as accessibility elements
// of the stand-in. Every request and every wait goes through the backend; the clocks are the
// desktop's.
#pragma once

#include <memory>

#include "platform/simule/bureau_simule.h"

namespace tarmilo::standin {

std::unique_ptr<Plateforme> creerPlateformePont(std::unique_ptr<Plateforme> macos, BureauSimule& bureau);

}  // namespace tarmilo::standin
