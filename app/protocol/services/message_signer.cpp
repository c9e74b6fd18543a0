/*
 * Signs a private copy of the fields, so the key never enters the caller's map.
 */
#include "protocol/services/message_signer.h"

#include "base/crypto_bytes.h"
#include "protocol/services/hashing.h"

namespace quelmor {

std::string MessageSigner::sign(const TextMap& fields) const {
  TextMap keyed = fields;
  // Replaces any "Key" value the caller supplied.
  keyed["Key"].assign(key_.data(), key_.size());  // no temporary copy of the key
  std::string signature = Hashing::createSignature(keyed);
  for (auto& [name, value] : keyed) wipe(value);
  return signature;
}

}  // namespace quelmor
