// The Windows trust check of a downloaded installer (our layout checks, WinVerifyTrust on the held
// handle, then the publisher rule), run under Wine on files made by make-signing-fixtures.sh.
// Wine's WinVerifyTrust does not prove chain trust, so here the fixtures' CA is trusted nowhere and
// the cases show what Wine does check (a missing signature, a changed file) and what our own code
// adds (the hidden bytes, the publisher's name and key). The last tests record the places where
// Wine accepts what our checks or Windows refuse.

#include <gtest/gtest.h>

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <string>

#include "platform/code_signature.h"
#include "win_test_support.h"

namespace quelmor::platform {
namespace {

constexpr const char* kPublisher = "Norvane Test Publisher";

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUELMOR_SIGNING_FIXTURES) / name;
}

std::string pinOf(const char* signer) {
  std::string pin = wintest::readAll(fixture(std::string(signer) + ".pubkey.sha256"));
  while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
  return pin;
}

SignatureVerdict check(const std::filesystem::path& file, const InstallerPublisher& publisher) {
  try {
    const InstallerFile held(file);
    return verifyInstallerSignature(held, publisher);
  } catch (const InstallerFileError& e) {
    SignatureVerdict refused;
    refused.reason = e.what();
    return refused;
  }
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// WinVerifyTrust alone, as the check called it before our own layout checks.
LONG winVerifyTrustAlone(const std::filesystem::path& file) {
  const std::wstring path = file.wstring();
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

TEST(CodeSignatureWin, RefusesEveryFileThatIsNotTheUnchangedFileOfThePublisher) {
  struct Case {
    const char* file;
    InstallerPublisher publisher;
    const char* reason;
  };
  const InstallerPublisher byName{kPublisher, {}};
  const Case cases[] = {
      {"unsigned.exe", byName, "not signed"},
      {"changed.exe", byName, "changed after it was signed"},
      {"other-publisher.exe", byName, "signed by \"Someone Else\", not by the publisher"},
      {"truncated.exe", byName, ""},
      {"missing.exe", byName, "cannot be opened"},
      // Hidden bytes where the image digest does not look.
      {"after-entry.exe", byName, "more than one signature entry"},
      {"second-entry.exe", byName, "more than one signature entry"},
      {"inside-entry.exe", byName, "bytes follow the signature inside its certificate entry"},
      {"blob.exe", byName, "unsigned data other than a timestamp"},
      {"nested.exe", byName, "unsigned data other than a timestamp"},
      // The publisher rule.
      {"signed.exe", {"", {}}, "no publisher is configured"},
      {"no-common-name.exe", byName, "has no common name"},
      {"two-common-names.exe", byName, "several common names"},
      {"two-common-names.exe", {"Someone Else", {}}, "several common names"},
      {"signed.exe", {kPublisher, {pinOf("other")}}, "not one of the publisher's pinned keys"},
      {"other-publisher.exe", {kPublisher, {pinOf("other")}}, "not by the publisher"},
  };
  for (const Case& c : cases) {
    const SignatureVerdict verdict = check(fixture(c.file), c.publisher);
    EXPECT_FALSE(verdict.trusted) << c.file;
    EXPECT_FALSE(verdict.reason.empty()) << c.file;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.file << ": the reason was \"" << verdict.reason << "\"";
  }
}

TEST(CodeSignatureWin, ReadsTheSignersCommonNameAndKey) {
  if (!underWine())
    GTEST_SKIP() << "the fixtures' CA is trusted only where the chain is not checked";
  const SignatureVerdict verdict = check(fixture("signed.exe"), {kPublisher, {}});
  EXPECT_TRUE(verdict.trusted) << verdict.reason;
  EXPECT_EQ(verdict.signer, kPublisher);
  // The same file for another publisher is refused by the name alone.
  const SignatureVerdict other = check(fixture("signed.exe"), {"Norvane", {}});
  EXPECT_FALSE(other.trusted);
  EXPECT_EQ(other.signer, kPublisher);
  // The signer's key is read as Linux reads it: its pin, alone or in a list, lets it pass.
  EXPECT_TRUE(check(fixture("signed.exe"), {kPublisher, {pinOf("publisher")}}).trusted);
  EXPECT_TRUE(
      check(fixture("signed.exe"), {kPublisher, {pinOf("other"), pinOf("publisher")}}).trusted);
}

TEST(CodeSignatureWin, TheHeldFileCanBeStartedButNotChangedAndTheCheckReadsIt) {
  if (!underWine())
    GTEST_SKIP() << "the fixtures' CA is trusted only where the chain is not checked";
  // A folder whose name is not ASCII: the path stays wide from end to end.
  wintest::TempFolder temp;
  const std::filesystem::path folder = temp / L"T\u00EBmp \u00FC";
  std::filesystem::create_directories(folder);
  const std::filesystem::path installer = folder / L"update.exe";
  std::filesystem::copy_file(fixture("signed.exe"), installer);
  {
    const InstallerFile held(installer);
    const SignatureVerdict verdict = verifyInstallerSignature(held, {kPublisher, {}});
    EXPECT_TRUE(verdict.trusted) << verdict.reason;

    // Nobody may write, replace or delete it while it is held.
    HANDLE writer =
        CreateFileW(installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(installer.c_str()));
    EXPECT_FALSE(MoveFileW(installer.c_str(), (folder / L"moved.exe").c_str()));

    // But it can be started, in its own folder.
    std::wstring commandLine = L"\"" + installer.wstring() + L"\" /SILENT /NORESTART";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, folder.c_str(), &startup, &process))
        << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  EXPECT_EQ(wintest::readAll(folder / L"update.exe.args.txt"), "/SILENT\n/NORESTART\n");
  // Released, it can be removed.
  EXPECT_TRUE(DeleteFileW(installer.c_str()));
}

TEST(CodeSignatureWin, WhatWineDoesNotCheck) {
  if (!underWine()) GTEST_SKIP() << "facts about Wine";
  // A CA trusted nowhere and a certificate that is not for code signing both pass Wine's
  // WinVerifyTrust; Windows refuses them (CERT_E_UNTRUSTEDROOT, CERT_E_WRONG_USAGE). If Wine
  // starts to check them, this test fails and the note in code_signature_win.cpp must change.
  EXPECT_TRUE(check(fixture("signed.exe"), {kPublisher, {}}).trusted);
  const SignatureVerdict server = check(fixture("server-cert.exe"), {"localhost", {}});
  EXPECT_TRUE(server.trusted) << server.reason;
  // And it cannot verify ECDSA certificate signatures at all (TRUST_E_CERT_SIGNATURE), which
  // Windows can: code-signing certificates meant for this check under Wine use RSA keys.
  const SignatureVerdict ecdsa = check(fixture("ecdsa-signed.exe"), {kPublisher, {}});
  EXPECT_FALSE(ecdsa.trusted);
  EXPECT_NE(ecdsa.reason.find("0x80096004"), std::string::npos) << ecdsa.reason;
}

TEST(CodeSignatureWin, WinVerifyTrustAloneAcceptsHiddenBytes) {
  if (!underWine()) GTEST_SKIP() << "facts about Wine";
  // Why the layout is checked first: WinVerifyTrust takes these files as signed.
  for (const char* file :
       {"after-entry.exe", "second-entry.exe", "inside-entry.exe", "blob.exe", "nested.exe"}) {
    EXPECT_EQ(winVerifyTrustAlone(fixture(file)), 0) << file;
  }
}

}  // namespace
}  // namespace quelmor::platform
