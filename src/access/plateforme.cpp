#include "access/plateforme.h"

#include <cstdlib>

namespace tarmilo {
namespace {
Plateforme* courante = nullptr;
}

Plateforme& plateforme() {
    if (!courante) std::abort();  // start-up installs a backend before anything reads it
    return *courante;
}

void installerPlateforme(Plateforme* p) { courante = p; }

}  // namespace tarmilo
