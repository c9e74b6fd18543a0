/*
 * Builds a small certificate hierarchy with OpenSSL and parses PEM text back into OpenSSL objects.
 * createDevPki makes a self-signed DevCa and has it issue two end certificates, each with a key of
 * its own, and passes the results on as PEM strings. A certificate is assembled in a fixed order:
 * common fields, issuer name, extensions, and the signature last because it covers everything
 * before it. Checked OpenSSL failures end in fail, which throws PkiError.
 */
#include "dev_pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace quelmor::devbank {

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Reports the oldest queued OpenSSL error and clears the rest, so a later failure is not explained
// by a stale one. With an empty queue the message stands alone. Callers rely on this not
// returning: they use the checked value right after the call.
[[noreturn]] void fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  std::string detail;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    detail = std::string(": ") + buffer;
  }
  ERR_clear_error();
  throw PkiError(what + detail);
}

KeyPtr newKey() {
  // P-256 keys: quick handshakes, accepted by every TLS stack the program and tests use.
  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) fail("cannot generate a key");
  return key;
}

// The CA's and the code-signing keys: RSA, because every certificate signature in an installer's
// chain must be one that the Windows side can verify, and Wine's crypt32 (the program's Windows
// tests) cannot verify ECDSA ones. 2048 bits: made at every new data folder and in many tests,
// where 3072-bit keys took seconds each on a loaded machine; enough for a development CA.
KeyPtr newSigningKey() {
  KeyPtr key(EVP_RSA_gen(2048), &EVP_PKEY_free);
  if (!key) fail("cannot generate an RSA key");
  return key;
}

// No counter of issued serials is kept, so they are random. The bytes are read with the highest
// first, so masking bytes[0] (0xFF becomes 0x7F) leaves 127 random bits. The number is written
// into the field the certificate already owns, so there is nothing extra to free.
void setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) fail("cannot draw a serial number");
  bytes[0] &= 0x7F;  // keep it positive
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(bytes, sizeof bytes, nullptr), &BN_free);
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert))) {
    fail("cannot set a serial number");
  }
}

// The name is the certificate's own, so entries are added in place. A length of -1 lets OpenSSL
// measure the string, and the second -1 appends the entry after those already there.
void setName(X509_NAME* name, const std::string& commonName) {
  if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("quelmor development"), -1,
                                 -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                 0) != 1) {
    fail("cannot set a certificate name");
  }
}

// Some values are computed from the context: "hash" comes from the public key of cert, which must
// be set by then, and "keyid:always" copies the issuer's subject key identifier, which the CA must
// already carry.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The context starts uninitialised; this marks it as having no configuration database, which the
  // literal values do not need.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail(std::string("cannot make the extension ") + OBJ_nid2sn(nid));
  // The certificate stores a copy, so ext is freed before the result is checked and does not leak
  // on failure.
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) fail(std::string("cannot add the extension ") + OBJ_nid2sn(nid));
}

// The version field counts from zero, so 2 means X.509 v3, which extensions require. The validity
// is an offset from now in seconds: 800 days become 69,120,000. The certificate takes its own
// reference to the key, so the caller still frees its own. Issuer, extensions and signature are
// left to the caller.
X509Ptr newCertificate(EVP_PKEY* publicKey, const std::string& commonName, long validDays) {
  X509Ptr cert(X509_new(), &X509_free);
  if (!cert || X509_set_version(cert.get(), 2) != 1) fail("cannot create a certificate");
  setRandomSerial(cert.get());
  // Valid from an hour ago, so small clock differences between machines do not matter.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), validDays * 24 * 3600)) {
    fail("cannot set the validity");
  }
  setName(X509_get_subject_name(cert.get()), commonName);
  if (X509_set_pubkey(cert.get(), publicKey) != 1) fail("cannot set the public key");
  return cert;
}

std::string certificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) fail("cannot write a certificate");
  char* data = nullptr;
  // data points into the BIO's buffer and has no terminating NUL, so the text is copied by size
  // before the BIO is freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// No cipher is given, so the PEM text is unencrypted; createPki therefore writes it with
// owner-only permissions.
std::string privateKeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("cannot write a private key");
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::string defaultInstallerPublisher() { return QUELMOR_INSTALLER_PUBLISHER; }

// key_ is declared before certificate_ and so is ready when the body builds the certificate around
// it.
DevCa::DevCa(const std::string& label) : key_(newSigningKey()), certificate_(nullptr, &X509_free) {
  certificate_ = newCertificate(key_.get(), "quelmor-devbank development CA " + label, 3650);
  X509* ca = certificate_.get();
  // Issuer and subject are the same name, as a self-signed certificate requires.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  // pathlen:0 lets this CA issue end certificates but no further CA below it.
  addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca, ca, NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, so failure is 0 and success is not 1.
  if (X509_sign(ca, key_.get(), EVP_sha256()) == 0) fail("cannot sign the CA certificate");
}

// The qualified name reaches the free helper; a plain certificatePem would find this member, which
// takes no argument.
std::string DevCa::certificatePem() const {
  return quelmor::devbank::certificatePem(certificate_.get());
}

IssuedCertificate DevCa::issueServer() const {
  KeyPtr serverKey = newKey();
  // 800 days keeps the certificate within what current TLS clients accept for a server.
  X509Ptr server = newCertificate(serverKey.get(), "localhost", 800);
  X509* ca = certificate_.get();
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca));
  addExtension(server.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  // The P-256 key only signs during the TLS handshake, so no key encipherment is needed.
  addExtension(server.get(), ca, NID_key_usage, "critical,digitalSignature");
  addExtension(server.get(), ca, NID_ext_key_usage, "serverAuth");
  // TLS clients match the host against these entries. The IP entry is needed because writeEnvFile
  // builds its URLs with 127.0.0.1.
  addExtension(server.get(), ca, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  addExtension(server.get(), ca, NID_subject_key_identifier, "hash");
  addExtension(server.get(), ca, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(server.get(), key_.get(), EVP_sha256()) == 0) {
    fail("cannot sign the server certificate");
  }
  return {quelmor::devbank::certificatePem(server.get()), privateKeyPem(serverKey.get())};
}

// Differs from issueServer in its RSA key, the ten-year validity and the codeSigning usage. The
// CA's key_ signs; the new key is only returned.
IssuedCertificate DevCa::issueCodeSigning(const std::string& commonName) const {
  KeyPtr signingKey = newSigningKey();
  X509Ptr cert = newCertificate(signingKey.get(), commonName, 3650);
  X509* ca = certificate_.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca));
  addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature");
  addExtension(cert.get(), ca, NID_ext_key_usage, "codeSigning");
  addExtension(cert.get(), ca, NID_subject_key_identifier, "hash");
  addExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(cert.get(), key_.get(), EVP_sha256()) == 0) {
    fail("cannot sign the code-signing certificate");
  }
  return {quelmor::devbank::certificatePem(cert.get()), privateKeyPem(signingKey.get())};
}

// The CA key is destroyed with ca on return, so both certificates have to be issued here. The
// result is filled by position and all its fields are strings, so a swapped pair would still
// compile.
DevPki createDevPki(const std::string& caLabel, const std::string& publisher) {
  DevCa ca(caLabel);
  IssuedCertificate server = ca.issueServer();
  IssuedCertificate signing = ca.issueCodeSigning(publisher);
  return DevPki{ca.certificatePem(), server.certificatePem, server.privateKeyPem,
                signing.certificatePem, signing.privateKeyPem};
}

// The BIO reads pem in place without copying, which is fine because it ends before this call does.
// A failed BIO and a text without a certificate, including an empty one, take the same path to
// PkiError.
X509Ptr parseCertificatePem(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  if (!cert) fail("no readable PEM certificate");
  return cert;
}

KeyPtr parsePrivateKeyPem(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
             &EVP_PKEY_free);
  if (!key) fail("no readable PEM private key");
  return key;
}

}  // namespace quelmor::devbank
