#pragma once
// The bank's development PKI: a CA made once per data folder and a server certificate for
// "localhost" and 127.0.0.1 issued by it. The program pins the CA certificate; the CA's private
// key is used only while issuing the server certificate and is never written anywhere, so a CA
// that a developer made trusted system-wide cannot be used to issue anything else.

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace quelmor::devbank {

class PkiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DevPki {
  std::string caCertificatePem;
  std::string serverCertificatePem;
  std::string serverPrivateKeyPem;
};

// Makes a new CA (named after `caLabel`) and a server certificate issued by it.
DevPki createDevPki(const std::string& caLabel);

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The first certificate of a PEM text; throws PkiError when there is none.
X509Ptr parseCertificatePem(const std::string& pem);
// A private key in PEM; throws PkiError when it cannot be read.
KeyPtr parsePrivateKeyPem(const std::string& pem);

}  // namespace quelmor::devbank
