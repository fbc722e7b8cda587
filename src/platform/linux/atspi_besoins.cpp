// What one read of an element asks of the application (atspi_besoins.h).
#include "platform/linux/atspi_besoins.h"

#include <string_view>

#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {

unsigned masqueInterfaces(const Arg& as) {
    unsigned masque = 0;
    as.pourChaque([&](const Arg& nom) {
        const std::string_view n = nom.chaine() ? nom.chaine() : "";
        if (n == "org.a11y.atspi.Component") masque |= B_ETENDUE;
        if (n == "org.a11y.atspi.Document") masque |= B_DOCUMENT;
        if (n == "org.a11y.atspi.Text") masque |= B_TEXTE;
        if (n == "org.a11y.atspi.Collection") masque |= OFFRE_COLLECTION;
    });
    return masque;
}

Appel appelGet(const Ref& r, const char* interface, const char* propriete) {
    return {r.bus, r.chemin, PROPRIETES, "Get", g_variant_new("(ss)", interface, propriete), "(v)"};
}

Appel appelPour(unsigned besoin, const Ref& r) {
    switch (besoin) {
        case B_ROLE: return {r.bus, r.chemin, ACCESSIBLE, "GetRole", nullptr, "(u)"};
        case B_ETATS: return {r.bus, r.chemin, ACCESSIBLE, "GetState", nullptr, "(au)"};
        case B_PROPRIETES: return {r.bus, r.chemin, PROPRIETES, "GetAll", g_variant_new("(s)", ACCESSIBLE), "(a{sv})"};
        case B_ENFANTS: return {r.bus, r.chemin, ACCESSIBLE, "GetChildren", nullptr, "(a(so))"};
        case B_ETENDUE:
            return {r.bus,
                    r.chemin,
                    "org.a11y.atspi.Component",
                    "GetExtents",
                    g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                    "((iiii))"};
        case B_DOCUMENT: return {r.bus, r.chemin, "org.a11y.atspi.Document", "GetAttributes", nullptr, "(a{ss})"};
        case B_TEXTE: return {r.bus, r.chemin, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"};
        case B_NOMBRE: return appelGet(r, ACCESSIBLE, "ChildCount");
        default: return {r.bus, r.chemin, ACCESSIBLE, "GetInterfaces", nullptr, "(as)"};
    }
}

// Whether what a read tells of its element's states lets it be there: an element whose bridge
// still answers after it ended (the defunct state) is gone, and so is a document that is not
// shown (a background tab Firefox keeps, as a hidden view is not on a Mac).
bool present(const Lecture& l) {
    const Reponse& etats = l.de(B_ETATS);
    if (etats.code != kAXErrorSuccess) return true;
    const Etats e = etatsDe(etats.corps.enfant(0));
    return !e.a(ATSPI_STATE_DEFUNCT) && (l.de(B_DOCUMENT).code != kAXErrorSuccess || e.a(ATSPI_STATE_SHOWING));
}

}  // namespace tarmilo::linux_
