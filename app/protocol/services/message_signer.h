#pragma once
// Signs maps with the shared signature key without handing the key out: the request of every
// exchange and the body of an OTP answer are signed over their fields plus "Key" = the signature
// key, and the key itself is never sent, stored or passed on. The exchange that loaded the
// shared secrets makes one signer per request; whoever signs through it never holds the key.

#include <string>
#include <string_view>

#include "base/text_map.h"

namespace quelmor {

class MessageSigner {
 public:
  // `signatureKey` (section 1 of the shared secrets) must outlive the signer.
  explicit MessageSigner(std::string_view signatureKey) : key_(signatureKey) {}

  // Hashing::createSignature of `fields` with "Key" = the signature key added; `fields` itself is
  // left as it is. The keyed copy is wiped once it is signed (it may hold a PIN as well).
  [[nodiscard]] std::string sign(const TextMap& fields) const;

 private:
  std::string_view key_;
};

}  // namespace quelmor
