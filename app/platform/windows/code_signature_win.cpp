// The Windows trust check of a downloaded installer: WinVerifyTrust with the generic verify
// action (signature, image digest, chain to a trusted root, code-signing use, revocation of the
// whole chain), then the signer certificate's common name must be the expected publisher.
//
// Under Wine 8 (the project's Windows tests) WinVerifyTrust checks less than Windows does: it
// finds a missing signature (TRUST_E_NOSIGNATURE) and a changed file (TRUST_E_BAD_DIGEST), but it
// answers success for a signature whose CA is trusted nowhere and for a certificate that is not
// for signing code, and the revocation request makes no difference; and it cannot verify ECDSA
// certificate signatures at all (TRUST_E_CERT_SIGNATURE), which Windows can. Under Wine the
// publisher's name is therefore the only check on the signer; on Windows the chain, its use and
// revocation are checked by the system. windows/tests/code_signature_win_test.cpp records these
// facts, so a Wine that starts to check more makes that test fail.

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>

#include "platform/code_signature.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace {

std::string describe(LONG status) {
  switch (static_cast<HRESULT>(status)) {
    case TRUST_E_NOSIGNATURE:
      return "the file is not signed";
    case TRUST_E_BAD_DIGEST:
      return "the file was changed after it was signed (image digest mismatch)";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
      return "the signer is not trusted: its chain does not end in a trusted root";
    case CERT_E_EXPIRED:
      return "the signer's certificate has expired";
    case CERT_E_REVOKED:
      return "the signer's certificate has been revoked";
    case CERT_E_REVOCATION_FAILURE:
      return "the revocation of the signer's certificate cannot be checked";
    case CERT_E_WRONG_USAGE:
      return "the signer's certificate is not for code signing";
    case TRUST_E_EXPLICIT_DISTRUST:
      return "the signer's certificate is distrusted";
    default: {
      char text[96];
      std::snprintf(text, sizeof text, "WinVerifyTrust refused the file (0x%08lX)",
                    static_cast<unsigned long>(status));
      return text;
    }
  }
}

// The common name of the certificate that signed the file, from the verified state.
std::string signerCommonName(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  if (!cert || !cert->pCert) return {};
  wchar_t name[512];
  const DWORD length = CertGetNameStringW(cert->pCert, CERT_NAME_ATTR_TYPE, 0,
                                          const_cast<char*>(szOID_COMMON_NAME), name, 512);
  if (length <= 1) return {};
  return win::toUtf8(std::wstring_view(name, length - 1));
}

}  // namespace

SignatureVerdict verifyInstallerSignature(const std::filesystem::path& file,
                                          const std::string& publisher) {
  SignatureVerdict verdict;
  const std::wstring path = file.wstring();
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status == ERROR_SUCCESS) verdict.signer = signerCommonName(data.hWVTStateData);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  if (status != ERROR_SUCCESS) {
    verdict.reason = describe(status);
  } else if (verdict.signer != publisher) {
    verdict.reason = "the file is signed by \"" + verdict.signer + "\", not by the publisher \"" +
                     publisher + "\"";
  } else {
    verdict.trusted = true;
  }
  return verdict;
}

}  // namespace quelmor::platform
