// The point probe: a web zone under the panel's address bar, found by hit-testing a column of
// screen points below it.
#pragma once

#include <optional>

#include "zones/enregistrements.h"

namespace tarmilo {

// Most screen points one probe hit-tests.
inline constexpr size_t POINTS_MAX = 24;

// The first web zone met below the bar of `ancres`, or none; says what it found in an "info"
// line when that differs from the last one it wrote.
std::optional<Zone> sonderParPoint(const Ancres& ancres);

}  // namespace tarmilo
