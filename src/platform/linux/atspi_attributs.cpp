// The attributes an element can have (atspi_attributs.h).
#include "platform/linux/atspi_attributs.h"

#include <string_view>

namespace tarmilo::linux_ {
namespace {

// The attributes an element can have, in the order their names are listed.
// clang-format off
constexpr Attribut ATTRIBUTS[] = {
    {"AXRole", B_ROLE | B_ETATS, B_ROLE},
    {"AXSubrole", B_ROLE | B_ETATS, B_ROLE},
    {"AXTitle", B_PROPRIETES},
    {"AXDescription", B_PROPRIETES},
    {"AXValue", B_TEXTE},
    {"AXURL", B_DOCUMENT | B_ETATS, B_DOCUMENT},  // the states say whether the document is shown
    {"AXParent", B_PROPRIETES},
    {"AXChildren", B_ENFANTS | B_PROPRIETES, B_ENFANTS},  // the properties hold ChildCount
    {"AXPosition", B_ETENDUE},
    {"AXSize", B_ETENDUE},
    {"AXFocused", B_ETATS},
    {"AXEnabled", B_ETATS},
    {"AXWindows", B_APPLICATION},
    {"AXFocusedUIElement", B_APPLICATION},
    {"AXFrontmost", B_APPLICATION},
};
// clang-format on

}  // namespace

std::span<const Attribut> attributs() { return ATTRIBUTS; }

const Attribut* attribut(const std::string& nom) {
    for (const Attribut& a : ATTRIBUTS)
        if (nom == a.nom) return &a;
    return nullptr;
}

unsigned besoinsDe(const std::vector<std::string>& noms) {
    unsigned besoins = 0;
    for (const std::string& nom : noms)
        if (const Attribut* a = attribut(nom)) besoins |= a->besoins;
    return besoins;
}

bool attributConnu(const std::string& nom) { return attribut(nom) != nullptr; }

bool attributListe(const Attribut& a, unsigned offertes, bool aSousRole, bool racine) {
    if (std::string_view(a.nom) == "AXSubrole") return aSousRole;
    if (a.besoins == B_APPLICATION) return racine;
    return !(a.besoins & PAR_INTERFACE) || (a.besoins & offertes);
}

}  // namespace tarmilo::linux_
