// The values found in replies (atspi_valeurs.cpp): states, extents, strings and counts read out
// of a reply's body, and the codes a read's replies come to.
#pragma once

#include <atspi/atspi-constants.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "access/valeur.h"
#include "platform/linux/atspi_reponses.h"

namespace tarmilo::linux_ {

struct Etats {
    uint32_t mots[2] = {0, 0};
    bool a(AtspiStateType s) const { return (mots[s / 32] >> (s % 32)) & 1u; }
};

// The states of an "au" value; none when it is not one.
Etats etatsDe(const Arg& au);
// The extents (position and size) of a (iiii) value; zeros when it is not one.
struct Etendue {
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;
};
Etendue etendueDe(const Arg& iiii);
// The string held by `v`; empty when it holds none.
std::string chaineDe(const Arg& v);
// An element's name or description as the mirror keeps it for a pass: the string held by `v`, cut
// to its first NOM_MAX bytes (at a character's start) when it is longer. A pass shows a name in a
// 40-character label and compares it with a button's; a name of megabytes would be copied at
// every visit the pass makes of its element (a tree whose lists loop visits one element
// thousands of times). Reads outside a pass have names whole.
inline constexpr size_t NOM_MAX = 4096;
std::string nomDe(const Arg& v);
// The int32 held by `v` (a ChildCount); -1 when it holds none.
int32_t nombreEnfants(const Arg& v);

inline Valeur erreur(AXError code) { return ErreurAX{code}; }

// The code that fails a whole request: the bus gone, the element gone, or no answer in time.
AXError codeGlobal(const std::vector<AXError>& codes);

// The AXRole or AXSubrole value (`nom`) of an element of AT-SPI role `role`.
Valeur valeurDeRole(const std::string& nom, uint32_t role, const Etats& etats);

}  // namespace tarmilo::linux_
