// The trees whose events are followed (atspi_suivi.cpp): those the passes reached a moment ago
// and the listened application's, asked of the bus, their events handed on as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/linux/atspi_bus.h"

namespace tarmilo::linux_ {

class Suivi {
public:
    // `surChangement` is told of each event of a followed tree.
    Suivi(Bus& bus, std::function<void(const Changement&)> surChangement)
        : bus_(bus), surChangement_(std::move(surChangement)) {}

    // Forgets the trees followed: a new connection follows none.
    void oublier();
    // Follows the trees of the application served by `busApplication` (none: the trees the
    // passes reached only), with the announcements' events when `annonces`.
    void ecouter(const std::string* busApplication, bool annonces);
    // A pass reached the trees `arbres` (bus names) at `quand`: the trees reached within
    // GARDE_ARBRES are followed.
    void atteindre(const std::set<std::string>& arbres, double quand);
    // Whether every change event of the tree served by `bus` comes: what is read of it is kept on
    // the word of its events.
    bool suivi(const std::string& bus) const { return arbresSuivis_.count(bus) > 0; }
    size_t nombreArbres() const { return arbresAtteints_.size(); }

private:
    std::set<std::string> atteints(const std::set<std::string>& arbres, double quand);
    void suivre(std::set<std::string> arbres);
    void suivreLesVoulus();

    Bus& bus_;
    std::function<void(const Changement&)> surChangement_;
    std::set<std::string> arbresVoulus_;            // the trees whose events are asked for
    std::set<std::string> arbresSuivis_;            // those whose events come: they keep the mirror
    std::map<std::string, double> arbresAtteints_;  // bus name → when a pass last reached the tree
    bool annonces_ = false;                         // the announcements' events are asked for too
};

}  // namespace tarmilo::linux_
