// The Windows trust check of a downloaded installer. First our own checks of the bytes that the
// image digest does not cover (one WIN_CERTIFICATE filling the certificate table, a DER that fills
// the entry, no unsigned data but a timestamp), which WinVerifyTrust does not make unless a
// registry setting asks for them; then WinVerifyTrust with the generic verify action (signature,
// image digest, chain to a trusted root, code-signing use, revocation of the whole chain) on the
// handle held open on the file; then the publisher rule (publisher_match.h) on the signer
// certificate's common names and public key. A revoked signer is refused; when revocation cannot
// be determined the file is checked again without it (revocation_policy.h).
//
// Under Wine 8 (the project's Windows tests) WinVerifyTrust checks less than Windows does: it
// finds a missing signature (TRUST_E_NOSIGNATURE) and a changed file (TRUST_E_BAD_DIGEST), but it
// answers success for a signature whose CA is trusted nowhere and for a certificate that is not
// for signing code, and the revocation request makes no difference; and it cannot verify ECDSA
// certificate signatures at all (TRUST_E_CERT_SIGNATURE), which Windows can. Under Wine the
// publisher rule is therefore the only check on the signer; on Windows the chain, its use and
// revocation are checked by the system. windows/tests/core/code_signature_win_test.cpp records
// these facts, so a Wine that starts to check more makes that test fail.

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/hex.h"
#include "platform/code_signature.h"
#include "platform/code_signing/pe_image.h"
#include "platform/code_signing/publisher_match.h"
#include "platform/code_signing/revocation_policy.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace {

// Larger files are refused rather than read whole into memory.
constexpr std::uint64_t kLargestInstaller = 1ull << 30;

// The policy's own copies of the answers it tells apart are the SDK's.
static_assert(trust_status::kCertRevoked == static_cast<std::uint32_t>(CERT_E_REVOKED));
static_assert(trust_status::kCryptRevoked == static_cast<std::uint32_t>(CRYPT_E_REVOKED));
static_assert(trust_status::kRevocationFailure ==
              static_cast<std::uint32_t>(CERT_E_REVOCATION_FAILURE));
static_assert(trust_status::kNoRevocationDll ==
              static_cast<std::uint32_t>(CRYPT_E_NO_REVOCATION_DLL));
static_assert(trust_status::kNoRevocationCheck ==
              static_cast<std::uint32_t>(CRYPT_E_NO_REVOCATION_CHECK));
static_assert(trust_status::kRevocationOffline ==
              static_cast<std::uint32_t>(CRYPT_E_REVOCATION_OFFLINE));
static_assert(trust_status::kNotInRevocationDatabase ==
              static_cast<std::uint32_t>(CRYPT_E_NOT_IN_REVOCATION_DATABASE));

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
    case CRYPT_E_REVOKED:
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

// The certificate that signed the file, from the verified state.
PCCERT_CONTEXT signerCertificate(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer =
      provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  return cert ? cert->pCert : nullptr;
}

// Every common name of the certificate's subject, in order.
std::vector<std::string> commonNamesOf(PCCERT_CONTEXT cert) {
  std::vector<std::string> names;
  CERT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, cert->pCertInfo->Subject.pbData,
                           cert->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &info,
                           &size)) {
    return names;
  }
  for (DWORD r = 0; r < info->cRDN; ++r) {
    for (DWORD a = 0; a < info->rgRDN[r].cRDNAttr; ++a) {
      CERT_RDN_ATTR& attr = info->rgRDN[r].rgRDNAttr[a];
      if (std::strcmp(attr.pszObjId, szOID_COMMON_NAME) != 0) continue;
      wchar_t name[512];
      const DWORD length = CertRDNValueToStrW(attr.dwValueType, &attr.Value, name, 512);
      names.push_back(length > 1 ? win::toUtf8(std::wstring_view(name, length - 1))
                                 : std::string());
    }
  }
  LocalFree(info);
  return names;
}

// SHA-256 of the certificate's SubjectPublicKeyInfo, in hexadecimal; empty when it cannot be made.
std::string publicKeySha256(PCCERT_CONTEXT cert) {
  BYTE* der = nullptr;
  DWORD derSize = 0;
  if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                           &cert->pCertInfo->SubjectPublicKeyInfo, CRYPT_ENCODE_ALLOC_FLAG, nullptr,
                           &der, &derSize)) {
    return {};
  }
  BYTE digest[32];
  DWORD digestSize = sizeof digest;
  const BOOL hashed =
      CryptHashCertificate2(L"SHA256", 0, nullptr, der, derSize, digest, &digestSize);
  LocalFree(der);
  if (!hashed || digestSize != sizeof digest) return {};
  return toHexLower(digest, sizeof digest);
}

// One WinVerifyTrust call on the held handle, with the signer's names and key when it passed.
struct TrustAnswer {
  LONG status = 0;
  std::vector<std::string> names;
  std::string key;
};

TrustAnswer askWinVerifyTrust(const InstallerFile& file, RevocationCheck revocation) {
  const std::wstring path = file.path().wstring();
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  // The held handle: WinVerifyTrust reads the very bytes that will be started.
  fileInfo.hFile = reinterpret_cast<HANDLE>(file.nativeHandle());

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  if (revocation == RevocationCheck::wholeChain) {
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  } else {
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  }

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  TrustAnswer answer;
  answer.status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (answer.status == ERROR_SUCCESS) {
    if (PCCERT_CONTEXT signer = signerCertificate(data.hWVTStateData)) {
      answer.names = commonNamesOf(signer);
      answer.key = publicKeySha256(signer);
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return answer;
}

}  // namespace

SignatureVerdict verifyInstallerSignature(const InstallerFile& file,
                                          const InstallerPublisher& publisher) {
  SignatureVerdict verdict;
  try {
    readPeSignatureLayout(file.readAll(kLargestInstaller));
  } catch (const std::exception& e) {
    verdict.reason = e.what();
    return verdict;
  }
  TrustAnswer answer = askWinVerifyTrust(file, RevocationCheck::wholeChain);
  TrustOutcome outcome =
      judgeTrustAnswer(static_cast<std::uint32_t>(answer.status), RevocationCheck::wholeChain);
  if (outcome == TrustOutcome::checkWithoutRevocation) {
    const auto firstStatus = static_cast<std::uint32_t>(answer.status);
    answer = askWinVerifyTrust(file, RevocationCheck::none);
    outcome = judgeTrustAnswer(static_cast<std::uint32_t>(answer.status), RevocationCheck::none);
    if (outcome == TrustOutcome::acceptRevocationUnknown) {
      verdict.note = revocationUnknownNote(firstStatus);
    }
  }

  if (answer.names.size() == 1) verdict.signer = answer.names.front();
  if (outcome != TrustOutcome::accept && outcome != TrustOutcome::acceptRevocationUnknown) {
    verdict.reason = describe(answer.status);
    verdict.note.clear();
  } else if (std::string refusal = publisherRefusal(publisher, answer.names, answer.key);
             !refusal.empty()) {
    verdict.reason = refusal;
    verdict.note.clear();
  } else {
    verdict.trusted = true;
  }
  return verdict;
}

}  // namespace quelmor::platform
