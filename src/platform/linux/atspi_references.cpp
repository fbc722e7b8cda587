// References to objects on the accessibility bus (atspi_references.h).
#include "platform/linux/atspi_references.h"

namespace tarmilo::linux_ {
namespace {

constexpr const char* CHEMIN_NUL = "/org/a11y/atspi/null";

}  // namespace

bool estNulle(const Ref& r) { return r.bus.empty() || r.chemin == CHEMIN_NUL; }

Ref refDe(const Arg& v) {
    const Arg bus = v.membre(0), chemin = v.membre(1);
    if (v.type() != DBUS_TYPE_STRUCT || bus.type() != DBUS_TYPE_STRING || chemin.type() != DBUS_TYPE_OBJECT_PATH ||
        v.membre(2))
        return {};
    return {bus.chaine(), chemin.chaine()};
}

std::vector<Ref> refsDe(const Arg& tableau) {
    std::vector<Ref> refs;
    tableau.pourChaque([&](const Arg& v) {
        Ref r = refDe(v);
        if (!estNulle(r)) refs.push_back(std::move(r));
    });
    return refs;
}

}  // namespace tarmilo::linux_
