// Linux stand-in for the Windows trust check: Authenticode rules with OpenSSL, trusting the
// system's certificate store (where a development CA is added by scripts/devbank-trust-ca.sh).

#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/code_signature.h"
#include "platform/code_signing/authenticode.h"

namespace quelmor::platform {

namespace {
// Larger files are refused rather than read whole into memory.
constexpr std::uint64_t kLargestInstaller = 1ull << 30;
}  // namespace

SignatureVerdict verifyInstallerSignature(const InstallerFile& file,
                                          const InstallerPublisher& publisher) {
  SignatureVerdict refused;
  std::string bytes;
  try {
    bytes = file.readAll(kLargestInstaller);
  } catch (const InstallerFileError& e) {
    refused.reason = e.what();
    return refused;
  }
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> trust(X509_STORE_new(), &X509_STORE_free);
  if (!trust || X509_STORE_set_default_paths(trust.get()) != 1) {
    refused.reason = "the system's trusted certificates cannot be loaded";
    return refused;
  }
  return verifyAuthenticode(bytes, publisher, trust.get());
}

}  // namespace quelmor::platform
