// Coordinates as the lines and the probes' texts write them: integers, whatever the double.
#pragma once

#include <cstdint>

namespace tarmilo {

// A value that is not a number becomes 0, and one beyond the range of a signed 64-bit integer
// (infinities included) its nearest bound: a malformed frame still gives valid lines.
// Nearest integer, a half going away from zero (frames in lines and signatures).
int64_t arrondi(double v);
// Truncated toward zero (coordinates in the probes' texts).
int64_t tronque(double v);

}  // namespace tarmilo
