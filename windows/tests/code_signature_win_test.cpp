// The Windows trust check of a downloaded installer (WinVerifyTrust, then the signer's common
// name), run under Wine on files made by make-signing-fixtures.sh. Wine's WinVerifyTrust does not
// prove chain trust, so here the fixtures' CA is trusted nowhere and the cases show what Wine does
// check (a missing signature, a changed file) and what our own code adds (the publisher's name).
// The last test records the places where Wine accepts what Windows refuses.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/code_signature.h"

namespace quelmor::platform {
namespace {

constexpr const char* kPublisher = "Norvane Test Publisher";

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(QUELMOR_SIGNING_FIXTURES) / name;
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(CodeSignatureWin, RefusesEveryFileThatIsNotTheUnchangedFileOfThePublisher) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"unsigned.exe", "not signed"},
      {"changed.exe", "changed after it was signed"},
      {"other-publisher.exe", "signed by \"Someone Else\", not by the publisher"},
      {"truncated.exe", ""},
      {"missing.exe", ""},
  };
  for (const Case& c : cases) {
    const SignatureVerdict verdict = verifyInstallerSignature(fixture(c.file), kPublisher);
    EXPECT_FALSE(verdict.trusted) << c.file;
    EXPECT_FALSE(verdict.reason.empty()) << c.file;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.file << ": the reason was \"" << verdict.reason << "\"";
  }
}

TEST(CodeSignatureWin, ReadsTheSignersCommonName) {
  if (!underWine()) GTEST_SKIP() << "the fixtures' CA is trusted only where the chain is not checked";
  const SignatureVerdict verdict = verifyInstallerSignature(fixture("signed.exe"), kPublisher);
  EXPECT_TRUE(verdict.trusted) << verdict.reason;
  EXPECT_EQ(verdict.signer, kPublisher);
  // The same file for another publisher is refused by the name alone.
  const SignatureVerdict other = verifyInstallerSignature(fixture("signed.exe"), "Norvane");
  EXPECT_FALSE(other.trusted);
  EXPECT_EQ(other.signer, kPublisher);
}

TEST(CodeSignatureWin, WhatWineDoesNotCheck) {
  if (!underWine()) GTEST_SKIP() << "facts about Wine";
  // A CA trusted nowhere and a certificate that is not for code signing both pass Wine's
  // WinVerifyTrust; Windows refuses them (CERT_E_UNTRUSTEDROOT, CERT_E_WRONG_USAGE). If Wine
  // starts to check them, this test fails and the note in code_signature_win.cpp must change.
  EXPECT_TRUE(verifyInstallerSignature(fixture("signed.exe"), kPublisher).trusted);
  const SignatureVerdict server = verifyInstallerSignature(fixture("server-cert.exe"), "localhost");
  EXPECT_TRUE(server.trusted) << server.reason;
  // And it cannot verify ECDSA certificate signatures at all (TRUST_E_CERT_SIGNATURE), which
  // Windows can: code-signing certificates meant for this check under Wine use RSA keys.
  const SignatureVerdict ecdsa = verifyInstallerSignature(fixture("ecdsa-signed.exe"), kPublisher);
  EXPECT_FALSE(ecdsa.trusted);
  EXPECT_NE(ecdsa.reason.find("0x80096004"), std::string::npos) << ecdsa.reason;
}

}  // namespace
}  // namespace quelmor::platform
