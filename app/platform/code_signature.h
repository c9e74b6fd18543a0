#pragma once
// The platform's code-signing trust check for a downloaded installer: the file must carry a valid
// Authenticode signature that chains to a root the system trusts, from a certificate for signing
// code whose common name is the expected publisher. Windows asks WinVerifyTrust; the Linux
// stand-in checks the same rules with OpenSSL against the system's trust store.

#include <filesystem>
#include <string>

namespace quelmor::platform {

struct SignatureVerdict {
  bool trusted = false;
  std::string reason;  // why the file is refused; empty when trusted
  std::string signer;  // the signer's common name, when the signature could be read
};

// Never throws for a bad file: every fault is a refusal with its reason.
SignatureVerdict verifyInstallerSignature(const std::filesystem::path& file,
                                          const std::string& publisher);

}  // namespace quelmor::platform
