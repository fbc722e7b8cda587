// The calls that answer what an element is asked (atspi_appels.cpp): fitted to the bridge of
// the application that serves it, left out for the interfaces it lacks (known once asked), and
// made ahead, all at once, for the reads the core announces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_besoins.h"
#include "platform/linux/atspi_fiches.h"
#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {

// The replies of one Properties.Get per property read (Name, Description, Parent, ChildCount, in
// this order), put together as the reply of Properties.GetAll.
Reponse reunirProprietes(const Reponse* gets);

class Appels {
public:
    Appels(Bus& bus, Annuaire& annuaire, Fiches& fiches) : bus_(bus), annuaire_(annuaire), fiches_(fiches) {}

    // Forgets the reads announced: a new connection starts afresh.
    void oublier();

    // The calls of each need, fitted to the bridge: one reply per demand.
    std::vector<Reponse> appelerBesoins(const std::vector<Demande>& demandes, double delai);
    // One call of need `besoin` (a single one, its call as appelPour makes it) to each of `refs`,
    // all at once, within the longest of their timeouts.
    std::vector<Reponse> appelerChacun(unsigned besoin, const std::vector<Ref>& refs);
    // Makes the calls `besoins` stand for, leaving out those of interfaces `r` does not offer.
    Lecture lire(const Ref& r, unsigned besoins, double delai);
    // Makes the calls of `besoins` of every object of `refs` whose interfaces are known, all at
    // once: each object's replies serve its next read of `besoins`, within its timeout.
    void annoncer(const std::vector<Ref>& refs, unsigned besoins);
    // The children of `r` read live; `nombre` is their count when the caller knows it, else -1.
    AXError enfantsVivants(const Ref& r, int32_t nombre, std::vector<Ref>& sortie);
    // Completes `refs`, the children `r` listed, by index when they are fewer than `nombre`.
    AXError completerParIndex(const Ref& r, int32_t nombre, std::vector<Ref>& refs);

    // Whether `r` answers Collection requests (Qt's bridge does not): its interfaces, asked once.
    bool offreCollection(const Ref& r);

private:
    Lecture lireOffertes(const Ref& r, unsigned besoins, unsigned offertes, double delai);
    Lecture lireEnDecouvrant(const Ref& r, unsigned besoins, double delai);
    Lecture lireSans(const Ref& r, unsigned besoins, double delai);
    std::optional<std::vector<Reponse>> lectureAnnoncee(const Ref& r, unsigned besoins);

    Bus& bus_;
    Annuaire& annuaire_;
    Fiches& fiches_;  // the interfaces of each object met, asked once
    // Reads announced together: the replies of each object for the calls they
    // answer, handed out once each until `finAnnoncees_`.
    std::unordered_map<Ref, std::pair<unsigned, std::vector<Reponse>>, HachageRef> annoncees_;
    double finAnnoncees_ = 0;
};

}  // namespace tarmilo::linux_
