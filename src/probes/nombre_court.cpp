#include "probes/nombre_court.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarmilo {
namespace {

// A finite, positive number's shortest significant digits, and the power of ten of the first.
struct Chiffres {
    std::string chiffres;
    int exposant = 0;
};

// printf rounds correctly: the first precision whose text reads back as `v` gives the shortest
// digits, and of those the nearest to `v`. 17 significant digits always read back.
Chiffres chiffresCourts(double v) {
    char tampon[32];
    for (int precision = 0; precision <= 16; ++precision) {
        std::snprintf(tampon, sizeof tampon, "%.*e", precision, v);
        if (std::strtod(tampon, nullptr) == v) break;
    }
    Chiffres c;
    const char* p = tampon;
    for (; *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p))) c.chiffres += *p;
    c.exposant = std::atoi(p + 1);
    return c;
}

std::string scientifique(const Chiffres& c) {
    std::string texte = c.chiffres.substr(0, 1);
    if (c.chiffres.size() > 1) texte += "." + c.chiffres.substr(1);
    const int e = std::abs(c.exposant);
    return texte + (c.exposant < 0 ? "e-" : "e+") + (e < 10 ? "0" : "") + std::to_string(e);
}

// Fixed notation of the same digits. A whole number is written with all its digits, as printf's
// "%.0f" does: those past the shortest ones are the double's own, not zeros.
std::string fixe(const Chiffres& c, double v) {
    const int n = static_cast<int>(c.chiffres.size());
    if (c.exposant < 0) return "0." + std::string(static_cast<size_t>(-c.exposant - 1), '0') + c.chiffres;
    if (c.exposant + 1 >= n) {
        char tampon[320];  // the largest double has 309 digits
        std::snprintf(tampon, sizeof tampon, "%.0f", v);
        return tampon;
    }
    return c.chiffres.substr(0, static_cast<size_t>(c.exposant + 1)) + "." +
           c.chiffres.substr(static_cast<size_t>(c.exposant + 1));
}

// The length of the fixed notation, without writing the digits past the shortest ones.
size_t longueurFixe(const Chiffres& c) {
    const size_t n = c.chiffres.size();
    if (c.exposant < 0) return n + 1 + static_cast<size_t>(-c.exposant);
    const size_t entiers = static_cast<size_t>(c.exposant) + 1;
    return entiers >= n ? entiers : n + 1;
}

}  // namespace

std::string nombreCourt(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    const std::string signe = std::signbit(v) ? "-" : "";
    if (std::isinf(v)) return signe + "inf";
    if (v == 0) return signe + "0";
    const double a = std::fabs(v);
    const Chiffres c = chiffresCourts(a);
    const std::string s = scientifique(c);
    return signe + (longueurFixe(c) <= s.size() ? fixe(c, a) : s);
}

}  // namespace tarmilo
