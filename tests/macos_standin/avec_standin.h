// A test over the stand-in of the macOS system interfaces, answering from its own simulated
// desktop; it ends with every CoreFoundation object released, and none released twice.
#pragma once

#include <gtest/gtest.h>

#include "standin.h"

namespace tarmilo {

class AvecStandin : public ::testing::Test {
protected:
    void SetUp() override { standin::installerBureau(&bureau); }
    void TearDown() override {
        standin::installerBureau(nullptr);
        EXPECT_EQ(standin::objetsVivants(), 0) << "objets CoreFoundation non libérés";
        EXPECT_TRUE(standin::fautes().empty()) << ::testing::PrintToString(standin::fautes());
        standin::remettreAZero();
    }

    BureauSimule bureau;
};

}  // namespace tarmilo
