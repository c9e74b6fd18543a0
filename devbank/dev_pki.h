#pragma once
// The bank's development PKI: a CA made once per data folder, a server certificate for
// "localhost" and 127.0.0.1 and a code-signing certificate for the installer publisher, both
// issued by it. The program pins the CA certificate; the CA's private key is used only while
// issuing those two and is never written anywhere, so a CA that a developer made trusted
// system-wide cannot be used to issue anything else. The code-signing key is kept (private to
// the owner) so the bank can sign its installer at every start.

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

// The publisher the program built from this tree accepts (the QUELMOR_INSTALLER_PUBLISHER build
// setting): the name of the bank's code-signing certificate.
std::string defaultInstallerPublisher();

struct DevPki {
  std::string caCertificatePem;
  std::string serverCertificatePem;
  std::string serverPrivateKeyPem;
  std::string codeSigningCertificatePem;
  std::string codeSigningPrivateKeyPem;
};

// Makes a new CA (named after `caLabel`), a server certificate and a code-signing certificate
// whose common name is `publisher`, both issued by it.
DevPki createDevPki(const std::string& caLabel,
                    const std::string& publisher = defaultInstallerPublisher());

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

struct IssuedCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

// A development CA held in memory only (its key goes with the object). Tests use it to make
// other CAs and other publishers.
class DevCa {
 public:
  explicit DevCa(const std::string& label);
  std::string certificatePem() const;
  // A server certificate for "localhost" and 127.0.0.1.
  IssuedCertificate issueServer() const;
  // A certificate for signing code (extended key usage codeSigning) named `commonName`.
  IssuedCertificate issueCodeSigning(const std::string& commonName) const;

 private:
  KeyPtr key_;
  X509Ptr certificate_;
};

// The first certificate of a PEM text; throws PkiError when there is none.
X509Ptr parseCertificatePem(const std::string& pem);
// A private key in PEM; throws PkiError when it cannot be read.
KeyPtr parsePrivateKeyPem(const std::string& pem);

}  // namespace quelmor::devbank
