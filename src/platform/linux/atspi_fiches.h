// What the backend keeps of each element met (atspi_fiches.cpp), in one table by the element's
// reference: the interfaces it offers, whether it ended, and the mirror's
// node of it. An element is forgotten whole, all its facts at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/linux/atspi_references.h"

namespace tarmilo::linux_ {

class Fiches {
public:
    static constexpr size_t HORS_MIROIR_MAX = 4096;  // elements kept for their interfaces alone, beyond the mirror's

    // What the mirror holds of an element; its layout is the mirror's own (atspi_miroir_noeud.h).
    struct Reflet {
        virtual ~Reflet() = default;
    };

    // The facts kept of one element.
    class Fiche {
    public:
        // The interfaces it offers (PAR_INTERFACE bits, OFFRE_COLLECTION), when known: they never
        // change, and an interface an object lacks is never called, as the application's bridge
        // complains when it is.
        const std::optional<unsigned>& interfaces() const { return interfaces_; }

        bool defunt = false;             // it ended (told by an event, or its defunct state read)
        std::unique_ptr<Reflet> reflet;  // the mirror's node, while the mirror holds it

    private:
        friend class Fiches;
        std::optional<unsigned> interfaces_;
    };

    // The interfaces `r` offers, when known.
    std::optional<unsigned> interfaces(const Ref& r) const;
    // Notes the interfaces `r` offers: the one writer of what is known of them.
    void noterInterfaces(const Ref& r, unsigned offertes);
    // Whether `r` is known to have ended while the mirror holds it.
    bool defunt(const Ref& r) const;

    // The facts of `r`, none kept yet when it was not met.
    Fiche& fiche(const Ref& r) { return fiches_[r]; }
    // Those of `r` when it was met, else none.
    Fiche* trouver(const Ref& r);
    const Fiche* trouver(const Ref& r) const;
    const std::unordered_map<Ref, Fiche, HachageRef>& toutes() const { return fiches_; }

    // Forgets all that is kept of `r`.
    void oublier(const Ref& r);
    // Forgets all that is kept of each element `oubliee` names.
    void oublierSi(const std::function<bool(const Fiche&)>& oubliee);
    // Forgets every element: a new connection starts afresh.
    void oublierTout();
    // Forgets together the elements read outside the mirror (the focus and its ancestors, the
    // point probes') once those whose interfaces are known outnumber the mirror's by
    // HORS_MIROIR_MAX.
    void borner();

    // How many elements the mirror holds, and how many have their interfaces known.
    size_t nombreReflets() const;
    size_t nombreInterfaces() const { return nombreInterfaces_; }

private:
    std::unordered_map<Ref, Fiche, HachageRef> fiches_;
    size_t nombreInterfaces_ = 0;  // of `fiches_`, those whose interfaces are known
};

}  // namespace tarmilo::linux_
