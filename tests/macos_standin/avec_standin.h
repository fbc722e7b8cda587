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

// The same with two applications: the followed one, a window holding a web area; and another
// one with its own web area.
class DeuxApplications : public AvecStandin {
protected:
    static constexpr int32_t PID = 100, AUTRE = 200;

    void SetUp() override {
        AvecStandin::SetUp();
        app = bureau.application(PID);
        fenetre = bureau.enfant(app, "AXWindow");
        web = bureau.enfant(fenetre, "AXWebArea");
        autre = bureau.application(AUTRE);
        autreWeb = bureau.enfant(autre, "AXWebArea");
    }

    Element app, fenetre, web, autre, autreWeb;
};

}  // namespace tarmilo
