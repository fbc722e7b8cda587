// The calls of many elements at once (atspi_lots.cpp): sliced into sends within the bus's
// limits, and cut off from an application that leaves most of a send unanswered in time.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_appels.h"

namespace tarmilo::linux_ {

class Lots {
public:
    Lots(Annuaire& annuaire, Appels& appels) : annuaire_(annuaire), appels_(appels) {}

    // Asks each element of `refs` for `besoins`, one call each, and hands each element's replies,
    // in the order of `besoins`, to `surReponses` (demanderChacun).
    void demander(const std::vector<Ref>& refs, const std::vector<unsigned>& besoins,
                  const std::function<void(const Ref&, const Reponse*)>& surReponses);
    // Asks each element of `quoi` for its needs, one call each, and hands the replies of the
    // element at index i, in the order of its needs, to `surReponses(i, ...)` (none, without a
    // request, when it has none).
    void demanderChacun(const std::vector<std::pair<Ref, std::vector<unsigned>>>& quoi,
                        const std::function<void(size_t, const Reponse*)>& surReponses);

private:
    Annuaire& annuaire_;
    Appels& appels_;
};

}  // namespace tarmilo::linux_
