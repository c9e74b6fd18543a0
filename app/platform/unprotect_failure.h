#pragma once
// What a failed CryptUnprotectData means for the file that held the blob, decided by the call's
// last-error code. Only the codes that say the blob itself is damaged or malformed mean "refused":
// the caller may then put the file aside. Everything else (a key that Windows cannot use now, as
// after an offline password reset; LSA or RPC failures; low memory; any code not listed) means
// "not now": nothing is known about the blob, so every file is kept. Kept free of Windows
// headers so that the table is tested on every platform.

#include <cstdint>
#include <string>

namespace quelmor::platform {

// The codes that are read as "the blob is damaged or not a blob" (winerror.h's values).
namespace unprotect_error {
inline constexpr std::uint32_t kInvalidData = 13;           // ERROR_INVALID_DATA
inline constexpr std::uint32_t kInvalidParameter = 87;      // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kBadData = 0x80090005;       // NTE_BAD_DATA
inline constexpr std::uint32_t kBadSignature = 0x80090006;  // NTE_BAD_SIGNATURE
inline constexpr std::uint32_t kBadVersion = 0x80090007;    // NTE_BAD_VER
inline constexpr std::uint32_t kBadEncode = 0x80092002;     // CRYPT_E_BAD_ENCODE
}  // namespace unprotect_error

// NTE_BAD_KEY_STATE: the blob's master key is not one of this account's (a key file of another
// account or PC, or this account's after a password reset while offline). "Not now", with a
// message of its own (DataProtectionUnavailable::Cause::notThisAccount).
inline constexpr std::uint32_t kBadKeyState = 0x8009000B;

enum class UnprotectFailure {
  blobRefused,  // the blob is damaged or is no DPAPI blob: the file may be put aside
  notNow,       // the means to unprotect are out of reach for now: keep every file
};

UnprotectFailure classifyUnprotectError(std::uint32_t lastError);

// Throws what a failed unprotect with this code means: DataProtectionError(message, code) for a
// refused blob, DataProtectionUnavailable (the message and the code) for every other code, with
// the cause notThisAccount for kBadKeyState.
[[noreturn]] void throwUnprotectFailure(std::uint32_t lastError, const std::string& message);

}  // namespace quelmor::platform
