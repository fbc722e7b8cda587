#include <gtest/gtest.h>

#include "frame/boucle.h"

namespace tarmilo {
namespace {

TEST(Minuterie, EcheancesFusionneesApresUnTickLong) {
    const double t0 = 1000.0;
    struct Cas {
        double retard;    // how late the tick started after its deadline
        double attendue;  // the next deadline, from t0
    };
    const Cas cas[] = {
        {0, 0.5},      // on time: the next deadline one period later
        {0.499, 0.5},  // late but before the next deadline: that deadline stays
        {0.5, 1.0},    // the next deadline had passed when the tick started: merged into it
        {1.7, 2.0},    // three deadlines passed: one tick, and the schedule keeps its grid
    };
    for (const auto& c : cas) EXPECT_NEAR(echeanceSuivante(t0, t0 + c.retard, 0.5) - t0, c.attendue, 1e-9) << c.retard;
}

}  // namespace
}  // namespace tarmilo
