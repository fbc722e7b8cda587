// What the AT-SPI backend's parts share: references to objects on the bus, the values found in
// replies, the needs of a read and its answers, and what the mirror holds of an element.
#pragma once

#include <atspi/atspi-constants.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access/plateforme.h"
#include "access/valeur.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/x11_annonces.h"
#include "platform/linux/x11_fenetres.h"

namespace tarmilo::linux_ {

inline constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";
inline constexpr const char* PROPRIETES = "org.freedesktop.DBus.Properties";
inline constexpr double DELAI_DEFAUT = 0.2;     // seconds: the messaging timeout until one is set
inline constexpr int PROFONDEUR_PLUGS = 4;      // most embedded trees crossed looking for the focus
inline constexpr size_t NOMS_CONNUS_MAX = 256;  // bus names and processes known before those gone are looked for

// --- References and elements -------------------------------------------------------------------

// An object on the accessibility bus: the name of the connection that serves it and its path.
struct Ref {
    std::string bus, chemin;
    bool operator==(const Ref&) const = default;
};

// An object's key in the backend's tables: its bus name followed by its path.
inline std::string cle(const Ref& r) { return r.bus + r.chemin; }

// The registry's desktop, whose children are the applications.
inline Ref bureau() { return {REGISTRE, RACINE}; }

bool estNulle(const Ref& r);
// A (so) value as a reference; a null reference when it is not one.
Ref refDe(const Arg& v);
// The references of an a(so) array, null ones left out.
std::vector<Ref> refsDe(const Arg& tableau);

enum class Genre { Systeme, Application, Objet };

struct Contexte;

struct ElementAtspi final : ElementPlateforme {
    ElementAtspi(std::shared_ptr<Contexte> c, Genre g, int32_t p, Ref r)
        : ctx(std::move(c)), genre(g), pid(p), ref(std::move(r)) {}
    bool egal(const ElementPlateforme& autre) const override;

    std::shared_ptr<Contexte> ctx;
    Genre genre;
    int32_t pid;  // Application
    Ref ref;      // Objet
};

// --- Values found in replies -------------------------------------------------------------------

struct Etats {
    uint32_t mots[2] = {0, 0};
    bool a(AtspiStateType s) const { return (mots[s / 32] >> (s % 32)) & 1u; }
};

// The states of an "au" value; none when it is not one.
Etats etatsDe(const Arg& au);
// The extents (position and size) of a (iiii) value; zeros when it is not one.
struct Etendue {
    int32_t x = 0, y = 0, largeur = 0, hauteur = 0;
};
Etendue etendueDe(const Arg& iiii);
// How far extents lie from an X window: the sum of the distances between their four numbers,
// computed in 64 bits since the application may send any 32-bit integers.
int64_t ecartEtendue(const Etendue& e, const FenetreX& f);
// The string held by `v`; empty when it holds none.
std::string chaineDe(const Arg& v);
// An element's name or description as the mirror keeps it for a pass: the string held by `v`, cut
// to its first NOM_MAX bytes (at a character's start) when it is longer. A pass shows a name in a
// 40-character label and compares it with a button's; a name of megabytes would be copied at
// every visit the pass makes of its element (a tree whose lists loop visits one element
// thousands of times). Reads outside a pass have names whole.
inline constexpr size_t NOM_MAX = 4096;
std::string nomDe(const Arg& v);
// The int32 held by `v` (a ChildCount); -1 when it holds none.
int32_t nombreEnfants(const Arg& v);

inline Valeur erreur(AXError code) { return ErreurAX{code}; }

// The code that fails a whole request: the bus gone, the element gone, or no answer in time.
AXError codeGlobal(const std::vector<AXError>& codes);

// The AXRole or AXSubrole value (`nom`) of an element of AT-SPI role `role`.
Valeur valeurDeRole(const std::string& nom, uint32_t role, const Etats& etats);

// --- What one element read asks of the application ----------------------------------------------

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
// The replies of one Properties.Get per property read (Name, Description, Parent, ChildCount, in
// this order), put together as the reply of Properties.GetAll (atspi_appels.cpp).
Reponse reunirProprietes(const Reponse* gets);
// Whether the bridge of toolkit `boiteAOutils` (an application's ToolkitName) answers GetAll.
bool avecGetAll(std::string_view boiteAOutils);
// Whether toolkit `boiteAOutils` embeds other trees in sockets without telling when (GTK 3).
bool avecPrises(std::string_view boiteAOutils);
// Whether, in toolkit `boiteAOutils`'s trees, a web area is shown only while the element holding
// it is (Gecko, Qt).
bool montreParSonPorteur(std::string_view boiteAOutils);
// Whether, in toolkit `boiteAOutils`'s trees, a stack of pages takes and drops pages without
// telling (Qt).
bool empileSansLeDire(std::string_view boiteAOutils);

// Whether the states of a live read let its element be there (atspi_lecture.cpp).
bool present(const Lecture& l);

// The calls the attributes `noms` are read with (attributes the backend does not know need none).
unsigned besoinsDe(const std::vector<std::string>& noms);
bool attributConnu(const std::string& nom);

// --- The mirror of the tree a full pass reads ---------------------------------------------------

// The pass in progress, as the core announced it: what it asks of each element, the roles it
// does not enter, its limits; and the calls the mirror makes for every element it reaches at each
// pass, for the asked attributes it does not keep between passes.
struct PassePrevue {
    std::vector<std::string> attributs;
    std::vector<std::string> rolesFermes;
    std::string roleZone;
    int64_t profondeurMax = 0, noeudsMax = 0;
    unsigned besoinsFrais = 0;
};

// What a full pass asks of one element: its role, states, name, description, child count and
// children, and the answers of the calls of the other attributes the pass asks (`frais`). The
// first parts are valid for the pass that read them, and beyond while they are kept: until an
// event of its tree says they changed, or a pass finds it must check them (atspi_miroir.cpp);
// `frais` is valid for the pass that read it.
struct Noeud {
    uint32_t role = 0;
    Etats etats;
    std::string nom, description;
    int32_t nbEnfants = -1;  // -1 when not told
    std::vector<Ref> enfants;
    size_t nbListes = 0;              // of `enfants`, those the element listed (the others were asked by index)
    AXError echec = kAXErrorSuccess;  // the whole read failed (element gone, no answer)
    AXError codeRole = kAXErrorSuccess, codeProprietes = kAXErrorSuccess, codeEnfants = kAXErrorSuccess;
    Lecture frais;
    uint64_t passeProprietes = 0, passeEnfants = 0, passeFrais = 0;  // generation of the pass that read each part
    bool gardeProprietes = false, gardeEnfants = false;              // kept by events since then
    uint64_t vu = 0;      // generation of the last pass that reached the element
    std::string parent;   // key of the element it was reached from, the root's none
    double apparu = 0;    // start of the pass that first read it (monotonic seconds)
    bool defunt = false;  // the element ended (told by an event, or its defunct state read)
};

}  // namespace tarmilo::linux_
