#include "output/erreurs.h"

#include <array>
#include <utility>

#include "output/ligne.h"

namespace tarmilo {

std::string nomErreur(AXError code) {
    static constexpr std::array<std::pair<AXError, const char*>, 16> noms = {{
        {kAXErrorSuccess, "kAXErrorSuccess"},
        {kAXErrorFailure, "kAXErrorFailure"},
        {kAXErrorIllegalArgument, "kAXErrorIllegalArgument"},
        {kAXErrorInvalidUIElement, "kAXErrorInvalidUIElement"},
        {kAXErrorInvalidUIElementObserver, "kAXErrorInvalidUIElementObserver"},
        {kAXErrorCannotComplete, "kAXErrorCannotComplete"},
        {kAXErrorAttributeUnsupported, "kAXErrorAttributeUnsupported"},
        {kAXErrorActionUnsupported, "kAXErrorActionUnsupported"},
        {kAXErrorNotificationUnsupported, "kAXErrorNotificationUnsupported"},
        {kAXErrorNotImplemented, "kAXErrorNotImplemented"},
        {kAXErrorNotificationAlreadyRegistered, "kAXErrorNotificationAlreadyRegistered"},
        {kAXErrorNotificationNotRegistered, "kAXErrorNotificationNotRegistered"},
        {kAXErrorAPIDisabled, "kAXErrorAPIDisabled"},
        {kAXErrorNoValue, "kAXErrorNoValue"},
        {kAXErrorParameterizedAttributeUnsupported, "kAXErrorParameterizedAttributeUnsupported"},
        {kAXErrorNotEnoughPrecision, "kAXErrorNotEnoughPrecision"},
    }};
    std::string nom = "AXError inconnue";
    for (const auto& [c, n] : noms)
        if (c == code) nom = n;
    return nom + " (" + std::to_string(code) + ")";
}

void signalerErreur(const std::string& message, std::optional<std::string>& canal) {
    if (canal == message) return;
    canal = message;
    ecrireLigne({{"type", "erreur"}, {"message", message}});
}

}  // namespace tarmilo
