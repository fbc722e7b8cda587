// The trees whose events are followed (atspi_suivi.h).
#include "platform/linux/atspi_suivi.h"

#include <utility>

#include "access/plateforme.h"

namespace tarmilo::linux_ {
namespace {

constexpr double GARDE_ARBRES = 30.0;  // seconds a tree stays followed after the last pass that reached it

}  // namespace

void Suivi::oublier() {
    arbresSuivis_.clear();
    arbresVoulus_.clear();
}

void Suivi::ecouter(const std::string* busApplication, bool annonces) {
    annonces_ = annonces;
    if (busApplication) arbresVoulus_ = atteints({*busApplication}, horlogeMonotone());
    suivreLesVoulus();
}

void Suivi::atteindre(const std::set<std::string>& arbres, double quand) { suivre(atteints(arbres, quand)); }

// The trees reached at `quand`, and the trees to follow: those a pass reached within
// GARDE_ARBRES. An embedded tree stays followed a while after a pass that no longer reached it,
// as WebKit detaches its web process's tree from the application's while a page loads, and
// tells of the new page from there.
std::set<std::string> Suivi::atteints(const std::set<std::string>& arbres, double quand) {
    for (const std::string& b : arbres) arbresAtteints_[b] = quand;
    std::set<std::string> suivis;
    for (auto a = arbresAtteints_.begin(); a != arbresAtteints_.end();)
        if (quand - a->second > GARDE_ARBRES) {
            a = arbresAtteints_.erase(a);
        } else {
            suivis.insert(a->first);
            ++a;
        }
    return suivis;
}

// Follows the changes of `arbres`; those the bus would not bring are asked for again next time,
// and meanwhile nothing read of them is kept on the word of their events.
void Suivi::suivre(std::set<std::string> arbres) {
    if (arbres == arbresVoulus_ && arbresSuivis_ == arbresVoulus_) return;
    arbresVoulus_ = std::move(arbres);
    suivreLesVoulus();
}

// Asks the bus for the events of `arbresVoulus_`; those it brings are the trees followed.
void Suivi::suivreLesVoulus() { arbresSuivis_ = bus_.suivreArbres(arbresVoulus_, annonces_, surChangement_); }

}  // namespace tarmilo::linux_
