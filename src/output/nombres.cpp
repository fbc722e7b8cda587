#include "output/nombres.h"

#include <cmath>

namespace tarmilo {
namespace {

// 2^63: the first double beyond the signed 64-bit range.
constexpr double LIMITE_64 = 9223372036854775808.0;

// A double as an integer: cut toward zero, NaN as 0, beyond the 64-bit range its nearest bound.
int64_t entierSature(double v) {
    if (std::isnan(v)) return 0;
    if (v >= LIMITE_64) return INT64_MAX;
    if (v < -LIMITE_64) return INT64_MIN;
    return static_cast<int64_t>(v);
}

}  // namespace

int64_t arrondi(double v) { return entierSature(std::round(v)); }

int64_t tronque(double v) { return entierSature(std::trunc(v)); }

}  // namespace tarmilo
