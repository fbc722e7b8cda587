// Inside the macOS backend: the process list (libproc), bundles (CFBundle), links (realpath)
// and the window server's list of windows (CGWindowListCopyWindowInfo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/plateforme.h"

namespace tarmilo::macos {

std::vector<int32_t> listerPidsProc();
std::optional<std::string> cheminExecutableProc(int32_t pid);
std::optional<std::string> identifiantDeBundleCF(const std::string& chemin);
std::optional<std::string> executableDeBundleCF(const std::string& chemin);
std::string resoudreLiensReels(const std::string& chemin);
ListeFenetres listeFenetresCG();

}  // namespace tarmilo::macos
