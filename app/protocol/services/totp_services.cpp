/*
 * Turns a secret and a millisecond time into a zero-padded decimal code. message() weaves the time
 * into the secret; generateFrom() hashes the result and cuts a number out of the digest. Both
 * generate() overloads end there, one loading the secrets first.
 */
#include "protocol/services/totp_services.h"

#include <stdexcept>
#include <string>

#include "base/crypto_bytes.h"

namespace quelmor {

// Nine 13-byte chunks (117) with one time byte after each of the first eight make 125 bytes;
// secret bytes past 117 are ignored.
std::array<std::uint8_t, TOTPServices::kMessageBytes> TOTPServices::message(std::string_view secret,
                                                                            std::int64_t ms) {
  if (secret.size() < kSecretBytes) {
    throw std::out_of_range("generator secret must have at least 117 UTF-8 bytes, found " +
                            std::to_string(secret.size()));
  }
  std::array<std::uint8_t, kMessageBytes> m{};
  auto bits = static_cast<std::uint64_t>(ms);
  std::size_t out = 0;
  for (std::size_t chunk = 0; chunk < 9; ++chunk) {
    for (std::size_t k = 0; k < kChunkBytes; ++k) {
      m[out++] = static_cast<std::uint8_t>(secret[chunk * kChunkBytes + k]);
    }
    // Lowest byte first: for ms = 0x0102, m[13] is 0x02 and m[27] is 0x01.
    if (chunk < 8) m[out++] = static_cast<std::uint8_t>((bits >> (8 * chunk)) & 0xFF);
  }
  return m;
}

Otpmodel TOTPServices::generateFrom(const SharedSecrets& secrets, std::int64_t ms, int digits) {
  if (digits < 0) throw std::invalid_argument("digit count must not be negative");
  auto m = message(secrets.section(SharedSecrets::kGeneratorSecret), ms);
  auto h = sha256(m.data(), m.size());
  // At most 15, so the four bytes read end at h[18] or earlier, inside the 32-byte digest.
  unsigned offset = h[31] & 0x0F;
  std::uint32_t v = (static_cast<std::uint32_t>(h[offset] & 0x7F) << 24) |
                    (static_cast<std::uint32_t>(h[offset + 1]) << 16) |
                    (static_cast<std::uint32_t>(h[offset + 2]) << 8) | h[offset + 3];
  // v < 2^31 < 10^10: from ten digits on the modulus leaves v unchanged.
  std::uint64_t code = v;
  if (digits < 10) {
    std::uint64_t modulus = 1;
    for (int i = 0; i < digits; ++i) modulus *= 10;
    code = v % modulus;
  }
  // With zero digits the modulus is 1 and the code 0, which would print as "0".
  std::string text = digits == 0 ? std::string() : std::to_string(code);
  // For six digits, v = 1234000567 leaves 567, padded here to "000567".
  if (text.size() < static_cast<std::size_t>(digits)) {
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  }
  Otpmodel result;
  result.oTP = text;
  result.milliSecondSinceEpoch = ms;
  return result;
}

Otpmodel TOTPServices::generate(const DateTime& time, int digits) const {
  return generate(SharedSecrets::load(), time, digits);
}

Otpmodel TOTPServices::generate(const SharedSecrets& secrets, const DateTime& time,
                                int digits) const {
  return generateFrom(secrets, time.unixMillis(), digits);
}

}  // namespace quelmor
