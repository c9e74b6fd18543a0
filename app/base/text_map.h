#pragma once
// An insertion-ordered map from text to text: the request maps sent to the token service.
//
// They hold the PIN and the activation code, so the map's own storage wipes every block it lets
// go of (WipingAllocator): each time the map grows, its entries are copied into a larger block,
// and short values (the PIN's 6 digits, the activation code's 10) live inside that block itself.
// The values that are still there when the map is done are the holder's to wipe (the exchange
// does, once the envelope is made).

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/secure_buffer.h"

namespace quelmor {

using TextMap = nlohmann::ordered_map<std::string, std::string, std::less<std::string>,
                                      WipingAllocator<std::pair<const std::string, std::string>>>;

}  // namespace quelmor
