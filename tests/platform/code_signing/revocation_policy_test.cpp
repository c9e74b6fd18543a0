// The installer check's reading of WinVerifyTrust's answers: a revoked signer is refused, an
// answer that only says revocation could not be determined leads to a second check without it,
// whose success is accepted with a note. Compiled for Linux and for the Windows tests under Wine.

#include <gtest/gtest.h>

#include "platform/code_signing/revocation_policy.h"

namespace quelmor::platform {
namespace {

using Check = RevocationCheck;
using Outcome = TrustOutcome;

struct Case {
  const char* what;
  std::uint32_t status;
  Check check;
  Outcome expected;
};

TEST(RevocationPolicyTest, EachAnswerUnderEachCheck) {
  const Case cases[] = {
      {"valid, revocation checked", 0, Check::wholeChain, Outcome::accept},
      {"valid on the second call", 0, Check::none, Outcome::acceptRevocationUnknown},
      {"revoked (CERT_E_REVOKED)", 0x800B010C, Check::wholeChain, Outcome::refuse},
      {"revoked (CRYPT_E_REVOKED)", 0x80092010, Check::wholeChain, Outcome::refuse},
      {"revoked on the second call", 0x800B010C, Check::none, Outcome::refuse},
      {"CERT_E_REVOCATION_FAILURE", 0x800B010E, Check::wholeChain, Outcome::checkWithoutRevocation},
      {"CRYPT_E_REVOCATION_OFFLINE", 0x80092013, Check::wholeChain,
       Outcome::checkWithoutRevocation},
      {"CRYPT_E_NO_REVOCATION_CHECK", 0x80092012, Check::wholeChain,
       Outcome::checkWithoutRevocation},
      {"CRYPT_E_NO_REVOCATION_DLL", 0x80092011, Check::wholeChain, Outcome::checkWithoutRevocation},
      {"CRYPT_E_NOT_IN_REVOCATION_DATABASE", 0x80092014, Check::wholeChain,
       Outcome::checkWithoutRevocation},
      // The second call asked for no revocation: a revocation answer then is no reason to accept.
      {"revocation failure on the second call", 0x800B010E, Check::none, Outcome::refuse},
      {"offline on the second call", 0x80092013, Check::none, Outcome::refuse},
      // Everything else is refused, on either call.
      {"TRUST_E_NOSIGNATURE", 0x800B0100, Check::wholeChain, Outcome::refuse},
      {"TRUST_E_BAD_DIGEST", 0x80096010, Check::wholeChain, Outcome::refuse},
      {"CERT_E_UNTRUSTEDROOT", 0x800B0109, Check::wholeChain, Outcome::refuse},
      {"CERT_E_UNTRUSTEDROOT on the second call", 0x800B0109, Check::none, Outcome::refuse},
      {"CERT_E_CHAINING", 0x800B010A, Check::none, Outcome::refuse},
      {"CERT_E_EXPIRED", 0x800B0101, Check::wholeChain, Outcome::refuse},
      {"CERT_E_WRONG_USAGE", 0x800B0110, Check::none, Outcome::refuse},
      {"TRUST_E_EXPLICIT_DISTRUST", 0x800B0111, Check::wholeChain, Outcome::refuse},
      {"TRUST_E_CERT_SIGNATURE", 0x80096004, Check::wholeChain, Outcome::refuse},
      {"an unknown answer", 0x12345678, Check::wholeChain, Outcome::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeTrustAnswer(c.status, c.check), c.expected) << c.what;
  }
}

TEST(RevocationPolicyTest, TheNoteNamesTheFirstAnswer) {
  const std::string note = revocationUnknownNote(0x80092013);
  EXPECT_EQ(note.rfind("Installer signature accepted without a revocation check", 0), 0u) << note;
  EXPECT_NE(note.find("0x80092013"), std::string::npos) << note;
}

}  // namespace
}  // namespace quelmor::platform
