#pragma once
// Small helpers over OpenSSL: digests, randomness, Base64 and base64url. Hexadecimal is in
// base/hex.h (no OpenSSL), included here for the callers that hex a digest.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"

namespace quelmor {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(std::string_view text);
std::string toText(const Bytes& bytes);

std::array<std::uint8_t, 32> sha256(const std::uint8_t* data, std::size_t size);
std::array<std::uint8_t, 32> sha256(std::string_view data);

// Cryptographically secure random bytes; throws std::runtime_error when the source fails.
Bytes randomBytes(std::size_t count);

// RFC 4648 Base64 with the standard alphabet and padding.
std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const Bytes& b) { return base64Encode(b.data(), b.size()); }
// Strict decoding: only the standard alphabet, length a multiple of 4, padding only at the end.
[[nodiscard]] std::optional<Bytes> base64Decode(std::string_view text);

// RFC 4648 base64url (URL-safe alphabet), padded.
std::string base64UrlEncode(const std::uint8_t* data, std::size_t size);
inline std::string base64UrlEncode(const Bytes& b) { return base64UrlEncode(b.data(), b.size()); }
[[nodiscard]] std::optional<Bytes> base64UrlDecode(std::string_view text);

// Overwrites secret bytes in a way the compiler cannot drop (OPENSSL_cleanse), once they are no
// longer needed.
void wipe(void* data, std::size_t size);
void wipe(std::string& text);
void wipe(Bytes& bytes);
template <typename T, std::size_t N>
void wipe(std::array<T, N>& bytes) {
  wipe(bytes.data(), sizeof(T) * N);
}

// Equality of two byte strings in a time that does not depend on where they first differ
// (CRYPTO_memcmp); only the lengths may leak.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);
// UTF-16 code units of a UTF-8 text (invalid sequences become U+FFFD).
std::u16string utf8ToUtf16(std::string_view text);
// Code points of a UTF-8 text (invalid sequences become U+FFFD), and the UTF-8 form of code
// points (a surrogate or a value above U+10FFFF becomes U+FFFD): for counting characters.
std::u32string utf8ToUtf32(std::string_view text);
std::string utf32ToUtf8(std::u32string_view codePoints);

}  // namespace quelmor
