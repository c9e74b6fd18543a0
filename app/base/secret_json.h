#pragma once
// JSON documents that carry secrets (a request with a PIN, the key file's entries): every block
// the document allocates, for its strings, its members and its written text, is wiped before it
// is freed, so parsing, building and writing leave no copy behind on the heap.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/secure_buffer.h"

namespace quelmor {

using WipedJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, SecureBuffer::Storage,
                                       bool, std::int64_t, std::uint64_t, double, WipingAllocator>;

// The document's compact text in a wiped buffer.
inline SecureBuffer dumpSecret(const WipedJson& json) {
  WipedJson::string_t text = json.dump();
  return SecureBuffer::copyOf(std::string_view(text.data(), text.size()));
}

}  // namespace quelmor
