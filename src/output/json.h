// The JSON values of tarmilo's lines and records: objects keep their members in the order written.
#pragma once

#include <nlohmann/json.hpp>

namespace tarmilo {

using Json = nlohmann::ordered_json;

}  // namespace tarmilo
