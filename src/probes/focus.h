// The focus probe: the web zone, if any, above the element that holds the keyboard focus.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "access/valeur.h"
#include "zones/enregistrements.h"

namespace tarmilo {

// Most elements one climb examines, the first included.
inline constexpr int ELEMENTS_MONTEE_MAX = 400;

// The first element, from `depart` up through its parents, whose role is "AXWebArea", with the
// roles met from it down to `depart` joined by " › "; none when the chain ends, breaks or is
// longer than 400 elements first.
std::optional<std::pair<Element, std::string>> zoneWebAuDessus(const Element& depart);

// The web zone that holds the focused element of `application`, or none; says what it found in
// an "info" line when that differs from the last one it wrote.
std::optional<Zone> sonderParFocus(const Element& application);

}  // namespace tarmilo
