// What the backend keeps of each element met (atspi_fiches.h).
#include "platform/linux/atspi_fiches.h"

#include <algorithm>

namespace tarmilo::linux_ {

std::optional<unsigned> Fiches::interfaces(const Ref& r) const {
    const Fiche* f = trouver(r);
    return f ? f->interfaces_ : std::nullopt;
}

void Fiches::noterInterfaces(const Ref& r, unsigned offertes) {
    Fiche& f = fiches_[r];
    if (!f.interfaces_) ++nombreInterfaces_;
    f.interfaces_ = offertes;
}

bool Fiches::defunt(const Ref& r) const {
    const Fiche* f = trouver(r);
    return f && f->reflet && f->defunt;
}

Fiches::Fiche* Fiches::trouver(const Ref& r) {
    auto f = fiches_.find(r);
    return f == fiches_.end() ? nullptr : &f->second;
}

const Fiches::Fiche* Fiches::trouver(const Ref& r) const {
    auto f = fiches_.find(r);
    return f == fiches_.end() ? nullptr : &f->second;
}

void Fiches::oublier(const Ref& r) {
    auto f = fiches_.find(r);
    if (f == fiches_.end()) return;
    if (f->second.interfaces_) --nombreInterfaces_;
    fiches_.erase(f);
}

void Fiches::oublierTout() {
    fiches_.clear();
    nombreInterfaces_ = 0;
}

void Fiches::oublierSi(const std::function<bool(const Fiche&)>& oubliee) {
    std::erase_if(fiches_, [&](const auto& f) {
        if (!oubliee(f.second)) return false;
        if (f.second.interfaces_) --nombreInterfaces_;
        return true;
    });
}

// The mirror's elements are counted only when the interfaces known could outnumber them.
void Fiches::borner() {
    if (nombreInterfaces_ > HORS_MIROIR_MAX && nombreInterfaces_ > nombreReflets() + HORS_MIROIR_MAX)
        oublierSi([](const Fiche& f) { return !f.reflet; });
}

size_t Fiches::nombreReflets() const {
    return static_cast<size_t>(
        std::count_if(fiches_.begin(), fiches_.end(), [](const auto& f) { return f.second.reflet != nullptr; }));
}

}  // namespace tarmilo::linux_
