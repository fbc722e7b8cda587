// References to objects on the accessibility bus (atspi_references.cpp): what names an element
// in calls, replies and the backend's tables.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

// An object on the accessibility bus: the name of the connection that serves it and its path.
struct Ref {
    std::string bus, chemin;
    bool operator==(const Ref&) const = default;
};

// The hash of an object in the backend's tables, which are keyed by the reference itself: a
// lookup builds no string. It is not declared noexcept, so that libstdc++ keeps each key's hash
// in its table's node: a lookup then compares the hashes of a bucket's keys before the keys, and
// never hashes them again.
struct HachageRef {
    size_t operator()(const Ref& r) const {
        const std::hash<std::string_view> h;
        return h(r.bus) * 31 ^ h(r.chemin);
    }
};

// The registry's desktop, whose children are the applications.
inline Ref bureau() { return {REGISTRE, RACINE}; }

bool estNulle(const Ref& r);
// A (so) value as a reference; a null reference when it is not one.
Ref refDe(const Arg& v);
// The references of an a(so) array, null ones left out.
std::vector<Ref> refsDe(const Arg& tableau);

}  // namespace tarmilo::linux_
