// The roles of AT-SPI 2 under the names tarmilo speaks (the AXRole and AXSubrole values).
#pragma once

#include <cstdint>

namespace tarmilo::linux_ {

struct RoleAX {
    const char* role;      // never null: every AT-SPI role has a name
    const char* sousRole;  // null when the role has no subrole
};

// `role` is an AtspiRole number; `uneLigne` tells whether the element has the single-line
// state, which separates a text field from a text area.
RoleAX roleAX(uint32_t role, bool uneLigne);
// Whether an element of AT-SPI role `role` is a window (AXWindow).
bool estFenetre(uint32_t role);

}  // namespace tarmilo::linux_
