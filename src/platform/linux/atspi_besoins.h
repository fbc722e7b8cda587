// What one read of an element asks of the application (atspi_besoins.cpp): its needs, the one
// D-Bus call that answers each, and the answers of a live read (`Lecture`).
#pragma once

#include <bit>
#include <vector>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_references.h"

namespace tarmilo::linux_ {

inline constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";
inline constexpr const char* PROPRIETES = "org.freedesktop.DBus.Properties";

enum Besoin : unsigned {
    B_ROLE = 1,          // GetRole
    B_ETATS = 2,         // GetState
    B_PROPRIETES = 4,    // Properties.GetAll(Accessible), or a Get each: Name, Description, Parent, ChildCount
    B_ENFANTS = 8,       // GetChildren
    B_ETENDUE = 16,      // Component.GetExtents(screen)
    B_DOCUMENT = 32,     // Document.GetAttributes
    B_TEXTE = 64,        // Text.GetText
    B_INTERFACES = 128,  // GetInterfaces
    B_NOMBRE = 256,      // Properties.Get(Accessible, ChildCount)
    B_APPLICATION = 512  // computed at the application level (windows, focus, frontmost)
};
inline constexpr int NB_BESOINS = 9;  // the ones answered by one D-Bus call each
static_assert(B_APPLICATION == 1u << NB_BESOINS, "the needs below B_APPLICATION are those of one call each");
// The needs answered through an interface that not every object offers.
inline constexpr unsigned PAR_INTERFACE = B_ETENDUE | B_DOCUMENT | B_TEXTE;

// Org.a11y.atspi.Collection, in the masks of interfaces offered: asked of a whole tree at once.
inline constexpr unsigned OFFRE_COLLECTION = 1u << 16;
// The interfaces among an object's names (as) that some attribute is read through, and
// Collection.
unsigned masqueInterfaces(const Arg& as);
// The one D-Bus call that answers `besoin` for object `r`.
Appel appelPour(unsigned besoin, const Ref& r);
// Properties.Get of property `propriete` of interface `interface` of object `r`.
Appel appelGet(const Ref& r, const char* interface, const char* propriete);

// The needs of `besoins` that one D-Bus call each answers, in increasing order.
inline std::vector<unsigned> besoinsUnParUn(unsigned besoins) {
    std::vector<unsigned> uns;
    for (unsigned b = 1; b < B_APPLICATION; b <<= 1)
        if (besoins & b) uns.push_back(b);
    return uns;
}

// The answers of one live read, one per kind of call asked. Only a need that one call answers
// (a single bit below B_APPLICATION) has a place: any other (B_APPLICATION, several needs, none)
// is never asked, reads as a failed reply and keeps nothing.
class Lecture {
public:
    const Reponse& de(unsigned besoin) const {
        static const Reponse pasDemandee;  // kAXErrorFailure
        return parUnAppel(besoin) ? reponses_[std::countr_zero(besoin)] : pasDemandee;
    }
    void poser(unsigned besoin, Reponse reponse) {
        if (parUnAppel(besoin)) reponses_[std::countr_zero(besoin)] = std::move(reponse);
    }
    // The code of every place, asked or not.
    std::vector<AXError> codes() const {
        std::vector<AXError> c;
        for (const Reponse& r : reponses_) c.push_back(r.code);
        return c;
    }

private:
    static bool parUnAppel(unsigned besoin) { return std::has_single_bit(besoin) && besoin < B_APPLICATION; }

    Reponse reponses_[NB_BESOINS];
};

// One call's worth of an element: need `besoin` (a single one) of `ref`.
struct Demande {
    const Ref& ref;
    unsigned besoin;
};

// Whether the states of a live read let its element be there.
bool present(const Lecture& l);

}  // namespace tarmilo::linux_
