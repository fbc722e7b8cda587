#include "frame/etat.h"

#include "access/plateforme.h"

namespace tarmilo {

Reglages reglages;
Etat etat;

void reinitialiserEtat() {
    etat = Etat{};
    etat.systemWide = plateforme().creerElementSysteme();
}

}  // namespace tarmilo
