// The long chaos run: chaos [ticks] [seed]. Without a seed one is drawn; it is printed with
// the figures of the run, so that a run that found a fault can be replayed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "chaos/chaos.h"

namespace {

bool lireNombre(const char* texte, uint64_t& sortie) {
    try {
        size_t lu = 0;
        sortie = std::stoull(texte, &lu);
        return lu == std::string(texte).size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t ticks = 100'000;
    uint64_t graine = std::random_device{}();
    if (argc > 3 || (argc > 1 && !lireNombre(argv[1], ticks)) || (argc > 2 && !lireNombre(argv[2], graine))) {
        std::fprintf(stderr, "usage: %s [ticks] [graine]\n", argv[0]);
        return 2;
    }
    std::printf("chaos : %llu ticks, graine %llu\n", static_cast<unsigned long long>(ticks),
                static_cast<unsigned long long>(graine));
    std::fflush(stdout);
    const auto debut = std::chrono::steady_clock::now();
    const tarmilo::chaos::Bilan bilan = tarmilo::chaos::courir(graine, ticks);
    const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
    std::printf("%s%.1f s\n", tarmilo::chaos::resume(bilan).c_str(), duree.count());
    return bilan.faute ? 1 : 0;
}
