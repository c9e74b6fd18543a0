#include "platform/unprotect_failure.h"

#include "platform/data_protection.h"

namespace quelmor::platform {

UnprotectFailure classifyUnprotectError(std::uint32_t lastError) {
  switch (lastError) {
    case unprotect_error::kInvalidData:
    case unprotect_error::kInvalidParameter:
    case unprotect_error::kBadData:
    case unprotect_error::kBadSignature:
    case unprotect_error::kBadVersion:
    case unprotect_error::kBadEncode:
      return UnprotectFailure::blobRefused;
    default:
      // NTE_BAD_KEY_STATE (a master key that cannot be opened, as after a password reset while
      // offline, or a blob of another user or PC), NTE_BAD_KEYSET, RPC_S_* and LSA failures,
      // ERROR_NOT_ENOUGH_MEMORY / ERROR_OUTOFMEMORY, access denied, and every code not listed:
      // keeping the file costs a failed start, deleting it could cost the enrolment.
      return UnprotectFailure::notNow;
  }
}

void throwUnprotectFailure(std::uint32_t lastError, const std::string& message) {
  if (classifyUnprotectError(lastError) == UnprotectFailure::blobRefused) {
    throw DataProtectionError(message, lastError);
  }
  throw DataProtectionUnavailable("the key file cannot be unprotected now: " + message,
                                  lastError == kBadKeyState
                                      ? DataProtectionUnavailable::Cause::notThisAccount
                                      : DataProtectionUnavailable::Cause::notNow);
}

}  // namespace quelmor::platform
