// What the mirror holds of an element, shared by the mirror's files (atspi_miroir.cpp,
// atspi_miroir_lectures.cpp) and by no other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/atspi_besoins.h"
#include "platform/linux/atspi_fiches.h"
#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {

// What a full pass asks of one element: its role, states, name, description, child count and
// children, and the answers of the calls of the other attributes the pass asks (`frais`). The
// first parts are valid for the pass that read them, and beyond while they are kept: until an
// event of its tree says they changed, or a pass finds it must check them (atspi_miroir.cpp);
// `frais` is valid for the pass that read it.
struct Noeud final : Fiches::Reflet {
    uint32_t role = 0;
    Etats etats;
    std::string nom, description;
    int32_t nbEnfants = -1;  // -1 when not told
    std::vector<Ref> enfants;
    size_t nbListes = 0;              // of `enfants`, those the element listed (the others were asked by index)
    AXError echec = kAXErrorSuccess;  // the whole read failed (element gone, no answer)
    AXError codeRole = kAXErrorSuccess, codeProprietes = kAXErrorSuccess, codeEnfants = kAXErrorSuccess;
    Lecture frais;
    uint64_t passeProprietes = 0, passeEtats = 0, passeEnfants = 0, passeFrais = 0;  // pass that read each part
    bool gardeProprietes = false, gardeEnfants = false;                              // kept by events since then
    uint64_t vu = 0;       // generation of the last pass that reached the element and read it
    uint64_t atteint = 0;  // generation of the last pass that reached it, from `parent`, before reading it
    Ref parent;            // the element it was last reached from, the root's none
    double apparu = 0;     // start of the pass that first read it (monotonic seconds)
};

// A whole read of the element failed (it is gone, or did not answer): the pass has the code,
// and the next pass reads the element again.
inline void echouer(Noeud& n, AXError code) {
    n.echec = code;
    n.gardeProprietes = n.gardeEnfants = false;
}

}  // namespace tarmilo::linux_
