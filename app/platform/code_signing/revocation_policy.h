#pragma once
// What the Windows installer check makes of WinVerifyTrust's answers. A signer whose certificate
// is revoked is refused. When revocation cannot be determined (the CRL and OCSP servers are out
// of reach, as on many bank and company networks), the file is checked again without revocation:
// a signature that is valid apart from that is accepted, and the note says so in the developer
// log, so that a closed network does not leave the customer stuck on the update screen.
// Kept free of Windows headers so that the table of answers is tested on every platform.

#include <cstdint>
#include <string>

namespace quelmor::platform {

// The WinVerifyTrust answers the policy tells apart (winerror.h's values).
namespace trust_status {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kCertRevoked = 0x800B010C;        // CERT_E_REVOKED
inline constexpr std::uint32_t kCryptRevoked = 0x80092010;       // CRYPT_E_REVOKED
inline constexpr std::uint32_t kRevocationFailure = 0x800B010E;  // CERT_E_REVOCATION_FAILURE
inline constexpr std::uint32_t kNoRevocationDll = 0x80092011;    // CRYPT_E_NO_REVOCATION_DLL
inline constexpr std::uint32_t kNoRevocationCheck = 0x80092012;  // CRYPT_E_NO_REVOCATION_CHECK
inline constexpr std::uint32_t kRevocationOffline = 0x80092013;  // CRYPT_E_REVOCATION_OFFLINE
inline constexpr std::uint32_t kNotInRevocationDatabase =
    0x80092014;  // CRYPT_E_NOT_IN_REVOCATION_DATABASE
}  // namespace trust_status

// Which revocation check the WinVerifyTrust call asked for.
enum class RevocationCheck {
  wholeChain,  // WTD_REVOKE_WHOLECHAIN (the first call)
  none,        // WTD_REVOKE_NONE (the second call, after revocation could not be determined)
};

enum class TrustOutcome {
  accept,                   // valid, revocation checked
  acceptRevocationUnknown,  // valid; whether it is revoked could not be determined
  refuse,                   // not valid, or revoked
  checkWithoutRevocation,   // revocation could not be determined: ask again without it
};

// The outcome of one WinVerifyTrust answer (its LONG result as unsigned) under the check it made.
TrustOutcome judgeTrustAnswer(std::uint32_t status, RevocationCheck check);

// True for the answers that mean "revocation could not be determined" rather than "revoked".
bool isRevocationUnknown(std::uint32_t status);

// The developer-log note for a signature accepted without a revocation answer.
std::string revocationUnknownNote(std::uint32_t firstStatus);

}  // namespace quelmor::platform
