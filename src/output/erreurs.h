// Names of accessibility error codes, and error lines written once per distinct message.
#pragma once

#include <optional>
#include <string>

#include "access/valeur.h"

namespace tarmilo {

// "kAXErrorCannotComplete (-25204)"; "AXError inconnue (<code>)" for a code outside the table.
std::string nomErreur(AXError code);

// Writes an "erreur" line for `message` unless it is the last message of this channel.
void signalerErreur(const std::string& message, std::optional<std::string>& canal);

}  // namespace tarmilo
