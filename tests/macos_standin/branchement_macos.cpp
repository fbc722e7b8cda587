// The integration tests run through the macOS backend: over the stand-in of its system
// interfaces, answering from the test's simulated desktop. Each test ends with every
// CoreFoundation object released, and none released twice.
#include <gtest/gtest.h>

#include "frame/etat.h"
#include "integration/branchement.h"
#include "plateforme_pont.h"
#include "standin.h"

namespace tarmilo {
namespace {
std::unique_ptr<Plateforme> branchee;
}

void brancherBureau(BureauSimule* bureau) {
    if (bureau) {
        standin::installerBureau(bureau);
        branchee = standin::creerPlateformePont(creerPlateformeNative(), *bureau);
        installerPlateforme(branchee.get());
        return;
    }
    etat = Etat{};  // the elements the core still holds (its system-wide element) go first
    installerPlateforme(nullptr);
    branchee.reset();
    standin::installerBureau(nullptr);
    EXPECT_EQ(standin::objetsVivants(), 0) << "objets CoreFoundation non libérés";
    EXPECT_TRUE(standin::fautes().empty()) << ::testing::PrintToString(standin::fautes());
    standin::remettreAZero();
}

}  // namespace tarmilo
