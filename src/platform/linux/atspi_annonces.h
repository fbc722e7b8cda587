// The followed application's announcements (atspi_annonces.cpp): what its trees' events and
// the X server's tell of a change the tick may report, gathered until the wait hands it over.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_references.h"
#include "platform/linux/x11_annonces.h"

namespace tarmilo::linux_ {

class Annonces {
public:
    explicit Annonces(Bus& bus) : bus_(bus) {}

    // Listens (`ecoute`) or not; `elements` are those the tick reads, `fenetres` whether the
    // windows on screen are listened to. Gives whether the X server's are, when asked.
    bool ecouter(bool ecoute, const std::vector<Ref>& elements, bool fenetres);
    bool ecoute() const { return ecoute_; }
    // An event of a followed tree; `atteint`: its element is one the last pass reached.
    void noter(const Changement& c, bool atteint);
    // The announcement that came, waiting for one until `echeance` (monotonic seconds), or until
    // the descriptor given to `surveillerFin` is readable.
    Annonce attendre(double echeance);
    void surveillerFin(int descripteur) { fin_ = descripteur; }

private:
    Bus& bus_;
    bool ecoute_ = false;
    std::unordered_set<Ref, HachageRef> ecoutes_;  // the elements the tick reads
    Annonce annonce_ = Annonce::aucune;            // what came since the last wait
    AnnoncesX annoncesX_;
    int fin_ = -1;
};

}  // namespace tarmilo::linux_
