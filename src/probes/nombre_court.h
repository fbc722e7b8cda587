// The shortest text of a number that reads back as the same double.
#pragma once

#include <string>

namespace tarmilo {

// The fewest significant digits that read back as `v`, written in fixed notation or with an
// exponent, whichever is shorter (fixed when they tie), as std::to_chars(first, last, v) writes
// it; "nan", "inf", "-inf" for values that are not finite. Written without std::to_chars, which
// Apple's library offers for floating-point values only from macOS 13.3 on.
std::string nombreCourt(double v);

}  // namespace tarmilo
