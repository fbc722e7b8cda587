// The calls of many elements at once (atspi_lots.h).
#include "platform/linux/atspi_lots.h"

#include <algorithm>
#include <span>

namespace tarmilo::linux_ {
namespace {

constexpr size_t APPELS_PAR_ENVOI = 1000;  // most requests sent at once, within the bus's limits

}  // namespace

// Asks each element of `refs` for `besoins`, one call each, and hands each element's replies, in
// the order of `besoins`, to `surReponses` (demanderChacun).
void Lots::demander(const std::vector<Ref>& refs, const std::vector<unsigned>& besoins,
                    const std::function<void(const Ref&, const Reponse*)>& surReponses) {
    std::vector<std::pair<Ref, std::vector<unsigned>>> quoi;
    quoi.reserve(refs.size());
    for (const Ref& r : refs) quoi.emplace_back(r, besoins);
    demanderChacun(quoi, [&](size_t i, const Reponse* rep) { surReponses(refs[i], rep); });
}

// Asks each element of `quoi` for its needs, one call each, in sends of at most
// APPELS_PAR_ENVOI calls, and hands the replies of the element at index i, in the order of its
// needs, to `surReponses(i, ...)` (none, without a request, when it has none). An application
// that left most of a send unanswered in time is busy: the rest is not sent to it and did not
// answer in time either, so that the calls it has still to answer never pile up beyond one send
// (they would delay its answers to the next reads, and to its own clients, by as much).
void Lots::demanderChacun(const std::vector<std::pair<Ref, std::vector<unsigned>>>& quoi,
                          const std::function<void(size_t, const Reponse*)>& surReponses) {
    bool debordee = false;
    for (size_t debut = 0; debut < quoi.size();) {
        std::vector<Demande> demandes;
        std::vector<Ref> refs;
        size_t fin = debut;
        for (; fin < quoi.size(); ++fin) {
            const auto& [r, besoins] = quoi[fin];
            if (!demandes.empty() && demandes.size() + besoins.size() > APPELS_PAR_ENVOI) break;
            for (unsigned b : besoins) demandes.push_back({r, b});
            refs.push_back(r);
        }
        const double delai = annuaire_.delai(std::span<const Ref>(refs));
        const std::vector<Reponse> reponses = debordee || demandes.empty()
                                                  ? std::vector<Reponse>(demandes.size(), {kAXErrorCannotComplete, {}})
                                                  : appels_.appelerBesoins(demandes, delai);
        const auto enRetard = std::count_if(reponses.begin(), reponses.end(),
                                            [](const Reponse& r) { return r.code == kAXErrorCannotComplete; });
        debordee = debordee || 2 * static_cast<size_t>(enRetard) > reponses.size();
        size_t suivante = 0;
        for (size_t i = debut; i < fin; ++i) {
            surReponses(i, quoi[i].second.empty() ? nullptr : &reponses[suivante]);
            suivante += quoi[i].second.size();
        }
        debut = fin;
    }
}

}  // namespace tarmilo::linux_
