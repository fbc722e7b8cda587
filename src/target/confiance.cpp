#include "target/confiance.h"

#include <string>

#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/ligne.h"

namespace tarmilo {

void verifierConfiance() {
    bool reponse = plateforme().processusDeConfiance();
    if (etat.confiance == reponse) return;
    etat.confiance = reponse;
    ecrireLigne({{"type", "etat"}, {"confiance", reponse}, {"version", std::string(VERSION_PROTOCOLE)}});
    if (reponse) {
        etat.passeDemandee = true;
        etat.signature.reset();
    }
}

}  // namespace tarmilo
