#pragma once
// An insertion-ordered map from text to text: the request maps sent to the token service.

#include <string>

#include <nlohmann/json.hpp>

namespace quelmor {

using TextMap = nlohmann::ordered_map<std::string, std::string>;

}  // namespace quelmor
