// Following the panel: where its bar and window lie, whether the target is in front and whether
// something covers the bar, in a "panneau" line written on change only.
#pragma once

#include <cstdint>
#include <optional>

#include "access/valeur.h"

namespace tarmilo {

// Reads the bar's and window's frames again and reports the panel. `passeFaite`: a full pass
// already ran in this tick (a vanished bar is then looked for by the next one).
void suivreLePanneau(const Element& application, int32_t pid, bool passeFaite);

// The process of the application in front, none when the platform cannot tell.
std::optional<int32_t> pidAuPremierPlan();

// Writes the "panneau" line when it differs from the last one written.
void emettrePanneau(bool present, const std::optional<Rect>& barre, const std::optional<Rect>& fenetre,
                    std::optional<int32_t> pid);

// Forgets the panel and reports it absent.
void panneauAbsent();

}  // namespace tarmilo
