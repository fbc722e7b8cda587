// The cost of one request on the accessibility bus, as the Linux backend makes them: batches of
// N calls sent together (as a full pass does for one level of the tree) and single calls one
// after another, to the registry. Prints, per kind, the process CPU time (all threads) and the
// wall-clock time per call, in microseconds.
//
//   scripts/session-headless build/bench/atspi_appels [N (default 1000)] [ROUNDS (default 5)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/linux/atspi_bus_dbus.h"

using namespace tarmilo::linux_;

namespace {

double cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double mur() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Appel appel() {
    return {"org.a11y.atspi.Registry",
            "/org/a11y/atspi/accessible/root",
            "org.freedesktop.DBus.Properties",
            "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"),
            "(v)"};
}

// Runs `n` calls in batches of `parEnvoi`; prints the best of `tours` rounds.
void mesurer(BusAccessibilite& bus, const char* quoi, int n, int parEnvoi, int tours) {
    double meilleurCpu = 1e300, meilleurMur = 1e300;
    for (int t = 0; t < tours; ++t) {
        const double c0 = cpu(), m0 = mur();
        int echecs = 0;
        for (int fait = 0; fait < n; fait += parEnvoi) {
            std::vector<Appel> appels;
            for (int i = 0; i < parEnvoi; ++i) appels.push_back(appel());
            for (const Reponse& r : bus.appeler(std::move(appels), 1.0)) echecs += r.code != tarmilo::kAXErrorSuccess;
        }
        if (echecs) std::printf("%s: %d calls failed\n", quoi, echecs);
        meilleurCpu = std::min(meilleurCpu, cpu() - c0);
        meilleurMur = std::min(meilleurMur, mur() - m0);
    }
    std::printf("{\"appels\":\"%s\",\"n\":%d,\"cpuUsParAppel\":%.1f,\"murUsParAppel\":%.1f}\n", quoi, n,
                meilleurCpu * 1e6 / n, meilleurMur * 1e6 / n);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 5;
    BusAccessibilite bus;
    if (n <= 0 || tours <= 0 || !bus.disponible()) {
        std::fprintf(stderr, "usage: %s [N] [ROUNDS], inside a desktop session with an accessibility bus\n", argv[0]);
        return 2;
    }
    mesurer(bus, "ensemble", n, n, tours);
    mesurer(bus, "une a une", n, 1, tours);
    return 0;
}
