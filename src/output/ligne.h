// The one writer of standard output: one compact JSON object per line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "output/json.h"

namespace tarmilo {

using Ligne = Json;

// The bytes of one line: compact JSON, slashes and non-ASCII characters as they are, control
// characters escaped, invalid UTF-8 replaced by U+FFFD, and a final line feed. None when the
// line cannot be serialised.
std::optional<std::string> serialiserLigne(const Ligne& ligne);

// Writes every byte to `fd`, retrying interrupted writes; false on any other failure.
bool ecrireTout(int fd, std::string_view octets);

// Serialises the line and writes it to standard output (or to the destination a test set).
// After a failed write (the consumer has gone away) no line is written again.
void ecrireLigne(const Ligne& ligne);
// Whether a write to standard output failed: the process is to end.
bool sortieFermee();

// Sends the lines somewhere else than standard output (tests); an empty function restores it.
void installerDestinationLignes(std::function<void(std::string_view)> destination);

}  // namespace tarmilo
