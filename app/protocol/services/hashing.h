#pragma once
// The message signature shared with the token service: SHA-256 over the map's pairs sorted by
// key (UTF-16 code units), written key=value and joined with "&", with no escaping at all.

#include <string>
#include <string_view>

#include "base/secure_buffer.h"
#include "base/text_map.h"

namespace quelmor {

class Hashing {
 public:
  // 64 lower-case hexadecimal digits. Never fails; an empty map signs the empty text.
  static std::string createSignature(const TextMap& map);
  // The text that createSignature hashes (exposed for diagnostics and tests). It holds the
  // signature key and, in a login, the PIN, so it is wiped when dropped.
  static SecureBuffer signedText(const TextMap& map);
  // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
  static std::string sha256Hash(std::string_view text);
};

}  // namespace quelmor
