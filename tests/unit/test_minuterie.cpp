#include <gtest/gtest.h>

#include "frame/boucle.h"

namespace tarmilo {
namespace {

using namespace std::chrono_literals;

TEST(Minuterie, EcheancesFusionneesApresUnTickLong) {
    const std::chrono::steady_clock::time_point t0{};
    struct Cas {
        std::chrono::milliseconds retard;  // how late the tick started after its deadline
        std::chrono::milliseconds attendue;  // the next deadline, from t0
    };
    const Cas cas[] = {
        {0ms, 500ms},     // on time: the next deadline one period later
        {499ms, 500ms},   // late but before the next deadline: that deadline stays
        {500ms, 1000ms},  // the next deadline had passed when the tick started: merged into it
        {1700ms, 2000ms}, // three deadlines passed: one tick, and the schedule keeps its grid
    };
    for (const auto& c : cas)
        EXPECT_EQ(echeanceSuivante(t0, t0 + c.retard, 500ms) - t0, c.attendue) << c.retard.count();
}

}  // namespace
}  // namespace tarmilo
