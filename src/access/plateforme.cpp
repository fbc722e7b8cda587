#include "access/plateforme.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarmilo {
namespace {
Plateforme* courante = nullptr;
}

Plateforme& plateforme() {
    if (!courante) std::abort();  // start-up installs a backend before anything reads it
    return *courante;
}

void installerPlateforme(Plateforme* p) { courante = p; }

double horlogeMonotone() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Plateforme::monotone() { return horlogeMonotone(); }

Annonce Plateforme::attendreAnnonce(double echeance) {
    const double reste = echeance - monotone();
    if (reste > 0) std::this_thread::sleep_for(std::chrono::duration<double>(reste));
    return Annonce::aucune;
}

}  // namespace tarmilo
