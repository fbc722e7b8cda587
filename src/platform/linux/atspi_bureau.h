// The application's and the desktop's level (atspi_bureau.cpp): an application's windows, the
// element that holds the focus, the application in front, and the element at a screen point (X11
// knows which window is on top there, AT-SPI what lies inside), as references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_appels.h"
#include "platform/linux/atspi_miroir.h"
#include "platform/linux/atspi_valeurs.h"
#include "platform/linux/x11_fenetres.h"

namespace tarmilo::linux_ {

// How far extents lie from an X window: the sum of the distances between their four numbers,
// computed in 64 bits since the application may send any 32-bit integers.
int64_t ecartEtendue(const Etendue& e, const FenetreX& f);

class Bureau {
public:
    Bureau(Bus& bus, Annuaire& annuaire, Appels& appels, const Miroir& miroir)
        : bus_(bus), annuaire_(annuaire), appels_(appels), miroir_(miroir) {}

    // The children of application root `app` that are windows, in its order: during a pass, as
    // the mirror has them.
    AXError fenetres(const Ref& app, std::vector<Ref>& sortie);
    // The element holding the focus in the application served by `nomBus`, crossing into the
    // trees embedded in it.
    AXError focalise(const std::string& nomBus, Ref& sortie);
    // The process of the application in front: the X server's active window, else the
    // application that has a window in the active state.
    std::optional<int32_t> pidAuPremierPlan();
    // The element at a screen point: `sortie`, or a null reference when the application `pid`
    // that owns the point shows no accessibility.
    AXError auPoint(float x, float y, int32_t& pid, Ref& sortie);

private:
    AXError fenetresEnDirect(const Ref& app, std::vector<Ref>& sortie);
    AXError focaliseDans(const Ref& racine, Ref& sortie, int profondeur);
    AXError focaliseParEtats(const Ref& racine, Ref& sortie, int profondeur);
    std::vector<Ref> arbresEmbarques(const Ref& racine);
    std::optional<std::vector<Ref>> fenetresDuBureau();
    AXError fenetreAccessible(const Ref& app, const FenetreX& fx, Ref& sortie);
    Ref descendre(Ref ici, int32_t x, int32_t y);
    Ref plugDe(const Ref& r);

    Bus& bus_;
    Annuaire& annuaire_;
    Appels& appels_;
    const Miroir& miroir_;
    FenetresX x11_;
};

}  // namespace tarmilo::linux_
