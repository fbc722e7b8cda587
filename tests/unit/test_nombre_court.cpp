#include "probes/nombre_court.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <version>

#if defined(__cpp_lib_to_chars)
#include <charconv>
#endif

namespace tarmilo {
namespace {

// The double of these bits (std::bit_cast, which the library of the macOS 12 SDK lacks).
double deBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(NombreCourt, FormesAttendues) {
    struct Cas {
        double valeur;
        const char* texte;
    };
    const Cas cas[] = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {0.0001, "1e-04"},  // shorter than 0.0001
        {0.001, "0.001"},   // as short as 1e-03: fixed
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1e+15"},
        {2e16, "2e+16"},
        {9007199254740993.0, "9007199254740992"},  // read as the nearest double
        {123456789012345678.0, "123456789012345680"},
        {1.2345678901234568e20, "123456789012345683968"},  // the double's own digits past the shortest
        {1e23, "1e+23"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(nombreCourt(c.valeur), c.texte);
    }
}

// Every text reads back as the number it was made from.
TEST(NombreCourt, RelitLeMemeNombre) {
    std::mt19937_64 hasard(20270103);
    for (int i = 0; i < 100000; ++i) {
        const double v = deBits(hasard());
        if (!std::isfinite(v)) continue;
        const std::string texte = nombreCourt(v);
        ASSERT_EQ(std::strtod(texte.c_str(), nullptr), v) << texte;
    }
}

#if defined(__cpp_lib_to_chars)
// Where the standard library writes floating-point values, the text is its own, character for
// character: any bit pattern, decimal fractions of every size, whole numbers past 2^53.
TEST(NombreCourt, CommeLaBibliothequeStandard) {
    auto attendu = [](double v) {
        char tampon[400];
        return std::string(tampon, std::to_chars(tampon, tampon + sizeof tampon, v).ptr);
    };
    std::mt19937_64 hasard(3);
    std::uniform_int_distribution<int> puissance(-30, 30);
    std::uniform_int_distribution<int64_t> entier(-9999999, 9999999);
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 3) {
            case 0: v = deBits(hasard()); break;
            case 1: v = static_cast<double>(entier(hasard)) * std::pow(10.0, puissance(hasard)); break;
            case 2: v = std::ldexp(static_cast<double>(hasard() >> 11), 53 + puissance(hasard)); break;
        }
        if (std::isnan(v)) continue;
        ASSERT_EQ(nombreCourt(v), attendu(v)) << std::hexfloat << v;
    }
}
#endif

}  // namespace
}  // namespace tarmilo
