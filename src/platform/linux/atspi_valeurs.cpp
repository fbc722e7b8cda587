// The values found in replies (atspi_valeurs.h).
#include "platform/linux/atspi_valeurs.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/atspi_roles.h"

namespace tarmilo::linux_ {

Etats etatsDe(const Arg& au) {
    Etats e;
    size_t i = 0;
    au.pourChaque([&](const Arg& mot) {
        // Words past the second are dropped, as `mots` holds two; state 35, for instance, is bit 3
        // of word 1.
        if (i < 2) e.mots[i] = mot.u32().value_or(0);
        ++i;
    });
    return e;
}

Etendue etendueDe(const Arg& iiii) {
    return {iiii.membre(0).i32().value_or(0), iiii.membre(1).i32().value_or(0), iiii.membre(2).i32().value_or(0),
            iiii.membre(3).i32().value_or(0)};
}

std::string chaineDe(const Arg& v) {
    const char* texte = v.type() == DBUS_TYPE_STRING ? v.chaine() : nullptr;
    return texte ? texte : "";
}

std::string nomDe(const Arg& v) {
    const char* texte = v.type() == DBUS_TYPE_STRING ? v.chaine() : nullptr;
    if (!texte) return "";
    size_t n = strnlen(texte, NOM_MAX + 1);
    // The cut steps back while the first byte dropped is a UTF-8 continuation byte: a three-byte
    // character starting at 4095 is left out whole, giving 4095 bytes.
    if (n > NOM_MAX)
        for (n = NOM_MAX; n > 0 && (static_cast<unsigned char>(texte[n]) & 0xc0) == 0x80;) --n;
    return std::string(texte, n);
}

int32_t nombreEnfants(const Arg& v) { return v.i32().value_or(-1); }

AXError codeGlobal(const std::vector<AXError>& codes) {
    // The order ranks the codes: a disabled bus outweighs a vanished element, which outweighs a
    // missing answer. Any other error leaves the request a success.
    for (AXError c : {kAXErrorAPIDisabled, kAXErrorInvalidUIElement, kAXErrorCannotComplete})
        if (std::find(codes.begin(), codes.end(), c) != codes.end()) return c;
    return kAXErrorSuccess;
}

Valeur valeurDeRole(const std::string& nom, uint32_t role, const Etats& etats) {
    RoleAX ax = roleAX(role, etats.a(ATSPI_STATE_SINGLE_LINE));
    // Any name other than AXRole is answered with the subrole.
    const char* texte = nom == "AXRole" ? ax.role : ax.sousRole;
    return texte ? Valeur(std::string(texte)) : erreur(kAXErrorNoValue);
}

}  // namespace tarmilo::linux_
