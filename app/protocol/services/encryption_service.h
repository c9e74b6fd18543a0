#pragma once
// Payload encryption of the token service exchange: AES-256-GCM with the payload key, the
// associated data and a 12-byte nonce made of the nonce seed and a calendar date.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/secure_buffer.h"
#include "base/text_map.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/shared_secrets.h"

namespace quelmor {

using Nonce = std::array<std::uint8_t, 12>;

class EncryptionService {
 public:
  // Encrypts the signed request map with the request's secrets at the current UTC instant.
  // Throws when a section is missing or of the wrong length.
  EncApiModel encrypt(const SharedSecrets& secrets, const TextMap& map) const;
  // The same for a given instant (converted to UTC).
  static EncApiModel encryptAt(const SharedSecrets& secrets, const TextMap& map,
                               const DateTime& now);
  // Encrypts an arbitrary plaintext (the token service's answers use this).
  static EncApiModel encryptText(const SharedSecrets& secrets, std::string_view plaintext,
                                 const DateTime& date);

  // The plaintext, or the text "error" when anything fails. Never throws.
  std::string decrypt(const SharedSecrets& secrets, const std::string& value, const DateTime& date,
                      const std::string& tag) const noexcept;
  static std::string decryptWith(const SharedSecrets& secrets, const std::string& value,
                                 const DateTime& date, const std::string& tag) noexcept;

  // First 8 UTF-8 bytes of the seed, the year (16-bit little-endian), month and day of the date
  // in its own zone. Throws std::invalid_argument when the seed is shorter than 8 bytes.
  static Nonce generateUniqueNonce(std::string_view seed, const DateTime& date);

  // The compact JSON text of a request map, in insertion order. It holds the request's secrets
  // (a PIN, the activation code), so it is wiped when dropped.
  static SecureBuffer plaintextOf(const TextMap& map);

  static constexpr const char* kDecryptFailure = "error";
};

}  // namespace quelmor
