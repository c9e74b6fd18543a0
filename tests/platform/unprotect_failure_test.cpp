// Which failures of CryptUnprotectData let the key file be put aside (the blob is damaged or not
// a blob) and which must keep every file (the means to unprotect are out of reach for now).
// Compiled for Linux and for the Windows tests under Wine.

#include <gtest/gtest.h>

#include "platform/data_protection.h"
#include "platform/unprotect_failure.h"

namespace quelmor::platform {
namespace {

struct Case {
  const char* what;
  std::uint32_t code;
  UnprotectFailure expected;
};

const Case kCases[] = {
    {"ERROR_INVALID_DATA", 13, UnprotectFailure::blobRefused},
    {"ERROR_INVALID_PARAMETER", 87, UnprotectFailure::blobRefused},
    {"NTE_BAD_DATA", 0x80090005, UnprotectFailure::blobRefused},
    {"NTE_BAD_SIGNATURE", 0x80090006, UnprotectFailure::blobRefused},
    {"NTE_BAD_VER", 0x80090007, UnprotectFailure::blobRefused},
    {"CRYPT_E_BAD_ENCODE", 0x80092002, UnprotectFailure::blobRefused},
    // A master key that cannot be opened now: an offline password reset, a roaming profile that
    // has not arrived, another user's blob (which cannot be told apart from the others).
    {"NTE_BAD_KEY_STATE", 0x8009000B, UnprotectFailure::notNow},
    {"NTE_BAD_KEYSET", 0x80090016, UnprotectFailure::notNow},
    {"NTE_BAD_KEY", 0x80090003, UnprotectFailure::notNow},
    {"RPC_S_SERVER_UNAVAILABLE", 1722, UnprotectFailure::notNow},
    {"RPC_S_CALL_FAILED", 1726, UnprotectFailure::notNow},
    {"ERROR_NOT_ENOUGH_MEMORY", 8, UnprotectFailure::notNow},
    {"ERROR_OUTOFMEMORY (also: success without data)", 14, UnprotectFailure::notNow},
    {"ERROR_ACCESS_DENIED", 5, UnprotectFailure::notNow},
    {"ERROR_FILE_NOT_FOUND (a master key file)", 2, UnprotectFailure::notNow},
    {"SEC_E_NO_CREDENTIALS", 0x8009030E, UnprotectFailure::notNow},
    {"STATUS_... from the LSA, unknown here", 0xC000005E, UnprotectFailure::notNow},
    {"no error recorded", 0, UnprotectFailure::notNow},
    {"an unknown code", 0x12345678, UnprotectFailure::notNow},
};

TEST(UnprotectFailureTest, EachCodeIsReadAsRefusedOrNotNow) {
  for (const Case& c : kCases) {
    EXPECT_EQ(classifyUnprotectError(c.code), c.expected) << c.what;
  }
}

TEST(UnprotectFailureTest, TheThrownErrorFollowsTheCode) {
  for (const Case& c : kCases) {
    try {
      throwUnprotectFailure(c.code, "Failure on CryptUnprotectData()");
    } catch (const DataProtectionError& e) {
      EXPECT_EQ(c.expected, UnprotectFailure::blobRefused) << c.what;
      EXPECT_EQ(e.code(), c.code) << c.what;
      EXPECT_STREQ(e.what(), "Failure on CryptUnprotectData()");
    } catch (const DataProtectionUnavailable& e) {
      EXPECT_EQ(c.expected, UnprotectFailure::notNow) << c.what;
      EXPECT_NE(std::string(e.what()).find("Failure on CryptUnprotectData()"), std::string::npos);
      // Only NTE_BAD_KEY_STATE says the file is not under this account's keys (a key file of
      // another account or PC); its start-up message says so.
      EXPECT_EQ(e.cause(), c.code == kBadKeyState ? DataProtectionUnavailable::Cause::notThisAccount
                                                  : DataProtectionUnavailable::Cause::notNow)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace quelmor::platform
