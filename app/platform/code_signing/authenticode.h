#pragma once
// Authenticode verification of a Windows PE file with OpenSSL, the same rules Windows applies to
// a signed installer: the PKCS#7 signature in the file's certificate table must verify, its
// signer must chain to a trusted root and be allowed to sign code, the image digest it signed
// must equal the digest of the file as it is now, nothing may hide in the unsigned parts of the
// certificate table, and the signer must be the expected publisher (publisher_match.h).

#include <string>
#include <string_view>

#include <openssl/x509_vfy.h>

#include "platform/code_signature.h"

namespace quelmor::platform {

// `trust` holds the trusted roots (the caller owns it). Never throws for bad input: every fault
// of the file is a refusal with its reason.
SignatureVerdict verifyAuthenticode(std::string_view file, const InstallerPublisher& publisher,
                                    X509_STORE* trust);

}  // namespace quelmor::platform
