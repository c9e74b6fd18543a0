// Linux stand-in for the Windows trust check: Authenticode rules with OpenSSL, trusting the
// system's certificate store (where a development CA is added by scripts/devbank-trust-ca.sh).

#include <openssl/x509_vfy.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/code_signature.h"
#include "platform/code_signing/authenticode.h"

namespace quelmor::platform {

namespace {
// Larger files are refused rather than read whole into memory.
constexpr std::uintmax_t kLargestInstaller = 1ull << 30;
}  // namespace

SignatureVerdict verifyInstallerSignature(const std::filesystem::path& file,
                                          const std::string& publisher) {
  SignatureVerdict refused;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    refused.reason = "cannot read " + file.string() + ": " + ec.message();
    return refused;
  }
  if (size > kLargestInstaller) {
    refused.reason = "the file is larger than an installer may be";
    return refused;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    refused.reason = "cannot read " + file.string();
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
