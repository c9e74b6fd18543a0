#include "platform/code_signing/revocation_policy.h"

#include <cstdio>

namespace quelmor::platform {

bool isRevocationUnknown(std::uint32_t status) {
  switch (status) {
    case trust_status::kRevocationFailure:
    case trust_status::kNoRevocationDll:
    case trust_status::kNoRevocationCheck:
    case trust_status::kRevocationOffline:
    case trust_status::kNotInRevocationDatabase:
      return true;
    default:
      return false;
  }
}

TrustOutcome judgeTrustAnswer(std::uint32_t status, RevocationCheck check) {
  if (status == trust_status::kSuccess) {
    return check == RevocationCheck::wholeChain ? TrustOutcome::accept
                                                : TrustOutcome::acceptRevocationUnknown;
  }
  // Only the first call may lead to a second one; the second must pass on its own. A revoked
  // signer is refused whatever else the answer could mean.
  if (check == RevocationCheck::wholeChain && isRevocationUnknown(status)) {
    return TrustOutcome::checkWithoutRevocation;
  }
  return TrustOutcome::refuse;
}

std::string revocationUnknownNote(std::uint32_t firstStatus) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(firstStatus));
  return std::string(
             "Installer signature accepted without a revocation check: whether the "
             "signer's certificate is revoked could not be determined (") +
         code + "); the signature is valid otherwise.";
}

}  // namespace quelmor::platform
