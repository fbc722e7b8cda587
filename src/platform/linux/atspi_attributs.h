// The attributes an element can have (atspi_attributs.cpp), each with the calls that answer it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/linux/atspi_besoins.h"

namespace tarmilo::linux_ {

struct Attribut {
    const char* nom;
    unsigned besoins;
    unsigned valeur = 0;  // of `besoins`, the call whose reply holds the value; 0 when it is the only one
    unsigned lu() const { return valeur ? valeur : besoins; }
};

// The attributes an element can have, in the order their names are listed.
std::span<const Attribut> attributs();
// Attribute `nom`; none when the backend does not know it.
const Attribut* attribut(const std::string& nom);
// The calls the attributes `noms` are read with (attributes the backend does not know need none).
unsigned besoinsDe(const std::vector<std::string>& noms);
bool attributConnu(const std::string& nom);
// Whether an element lists attribute `a`, given the interfaces it offers, whether it has a
// subrole and whether it is an application's root.
bool attributListe(const Attribut& a, unsigned offertes, bool aSousRole, bool racine);

}  // namespace tarmilo::linux_
