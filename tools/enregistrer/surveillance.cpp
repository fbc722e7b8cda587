#include "tools/enregistrer/surveillance.h"

#include <unistd.h>

#include "access/plateforme.h"
#include "frame/etat.h"
#include "frame/tick.h"
#include "output/ligne.h"

namespace tarmilo {

Surveillance::Surveillance(int32_t pid) {
    reinitialiserEtat();
    installerDestinationLignes([this](std::string_view ligne) {
        Json l = Json::parse(ligne, nullptr, false);
        if (!l.is_object() || l.value("type", "") != "zones") return;
        zones_ = Json::array();
        for (const Json& z : l["zones"])
            zones_.push_back({{"url", z.value("url", "")}, {"titre", z.value("titre", "")}});
    });
    preparerSurveillance();
    etat.confiance = true;
    etat.appSuivie = plateforme().creerElementApplication(pid);
    // The process whose end the tick checks: this one, which outlives the watch; the application
    // itself may be a recording's.
    etat.pidSuivi = static_cast<int32_t>(::getpid());
}

Surveillance::~Surveillance() { installerDestinationLignes({}); }

void Surveillance::cycle() {
    etat.dernierLent = plateforme().monotone();
    tickAnnonce(Annonce::arbre);
}

}  // namespace tarmilo
