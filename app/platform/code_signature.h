#pragma once
// The platform's code-signing trust check for a downloaded installer: the file must carry a valid
// Authenticode signature that chains to a root the system trusts, from a certificate for signing
// code whose one common name is the expected publisher and, when keys are pinned, whose public key
// is one of them. Windows asks WinVerifyTrust after our own layout checks; the Linux stand-in
// checks the same rules with OpenSSL against the system's trust store.

#include <string>
#include <vector>

#include "platform/installer_file.h"

namespace quelmor::platform {

struct SignatureVerdict {
  bool trusted = false;
  std::string reason;  // why the file is refused; empty when trusted
  std::string signer;  // the signer's common name, when the signature could be read
  // For the developer log: what a trusted verdict could not check (on Windows, the revocation of
  // the signer's certificate when the revocation servers cannot be reached); empty otherwise.
  std::string note;
};

// Who must have signed the installer (fixed when the program is built).
struct InstallerPublisher {
  std::string commonName;  // the signer certificate's one common name; empty passes nothing
  // SHA-256 of the signer's SubjectPublicKeyInfo (DER), as 64 hexadecimal digits. When the list
  // is not empty, a signer whose key is not in it is refused whatever its name.
  std::vector<std::string> keySha256;
};

// Checks the installer through the handle held open on it, so the bytes checked are the bytes
// that will be started. Never throws for a bad file: every fault is a refusal with its reason.
SignatureVerdict verifyInstallerSignature(const InstallerFile& file,
                                          const InstallerPublisher& publisher);

}  // namespace quelmor::platform
