// Processes and application bundles on Linux: the process list and executable paths from
// /proc, bundles laid out as Name.app/Contents/MacOS/<executable> with Contents/Info.plist
// (XML or binary) read with libplist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarmilo::linux_ {

std::vector<int32_t> listerPidsProc();
std::optional<std::string> cheminExecutableProc(int32_t pid);
std::optional<std::string> identifiantDeBundlePlist(const std::string& cheminBundle);
std::optional<std::string> executableDeBundlePlist(const std::string& cheminBundle);
std::string resoudreLiensReels(const std::string& chemin);

}  // namespace tarmilo::linux_
