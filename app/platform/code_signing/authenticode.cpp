#include "platform/code_signing/authenticode.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "base/hex.h"
#include "platform/code_signing/pe_image.h"
#include "platform/code_signing/publisher_match.h"

namespace quelmor::platform {

namespace {

// Microsoft's object identifiers for the signed content of a PE signature.
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;

void freeTypes(STACK_OF(ASN1_TYPE) * s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
using TypesPtr = std::unique_ptr<STACK_OF(ASN1_TYPE), Deleter<STACK_OF(ASN1_TYPE), freeTypes>>;
void freeCerts(STACK_OF(X509) * s) { sk_X509_free(s); }  // the certificates belong to the PKCS#7
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCerts>>;

std::string openSslError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

bool hasOid(const ASN1_OBJECT* object, const char* oid) {
  ObjectPtr expected(OBJ_txt2obj(oid, 1));
  return object && expected && OBJ_cmp(object, expected.get()) == 0;
}

// The elements of a DER SEQUENCE.
TypesPtr sequenceElements(const unsigned char* der, long length, const char* what) {
  const unsigned char* p = der;
  TypesPtr elements(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, length));
  if (!elements) throw Refused(std::string("the signature's ") + what + " cannot be read");
  return elements;
}

// SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue,
//                                       messageDigest DigestInfo }
struct IndirectData {
  std::string signedBytes;  // the content octets the signature covers (without tag and length)
  SigPtr digestInfo;
};

IndirectData readIndirectData(PKCS7* p7) {
  PKCS7* content = p7->d.sign->contents;
  if (!content || !hasOid(content->type, kSpcIndirectDataOid)) {
    throw Refused("the signature does not sign a program image");
  }
  ASN1_TYPE* value = content->d.other;
  if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) {
    throw Refused("the signature's signed content cannot be read");
  }
  const unsigned char* der = value->value.sequence->data;
  const long derLength = value->value.sequence->length;

  // The signature covers the SEQUENCE's contents, not its tag and length.
  const unsigned char* p = der;
  long contentLength = 0;
  int tag = 0;
  int xclass = 0;
  if (ASN1_get_object(&p, &contentLength, &tag, &xclass, derLength) & 0x80 ||
      tag != V_ASN1_SEQUENCE || contentLength > derLength - (p - der)) {
    throw Refused("the signature's signed content cannot be read");
  }
  IndirectData out;
  out.signedBytes.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(contentLength));

  TypesPtr elements = sequenceElements(der, derLength, "signed content");
  if (sk_ASN1_TYPE_num(elements.get()) != 2)
    throw Refused("the signature's signed content is malformed");
  ASN1_TYPE* data = sk_ASN1_TYPE_value(elements.get(), 0);
  ASN1_TYPE* digest = sk_ASN1_TYPE_value(elements.get(), 1);
  if (data->type != V_ASN1_SEQUENCE || digest->type != V_ASN1_SEQUENCE) {
    throw Refused("the signature's signed content is malformed");
  }
  TypesPtr dataElements = sequenceElements(data->value.sequence->data, data->value.sequence->length,
                                           "image description");
  if (sk_ASN1_TYPE_num(dataElements.get()) < 1 ||
      sk_ASN1_TYPE_value(dataElements.get(), 0)->type != V_ASN1_OBJECT ||
      !hasOid(sk_ASN1_TYPE_value(dataElements.get(), 0)->value.object, kSpcPeImageDataOid)) {
    throw Refused("the signature is not a PE image signature");
  }
  const unsigned char* q = digest->value.sequence->data;
  out.digestInfo.reset(d2i_X509_SIG(nullptr, &q, digest->value.sequence->length));
  if (!out.digestInfo) throw Refused("the signed image digest cannot be read");
  return out;
}

// Every common name of the certificate's subject, in order.
std::vector<std::string> commonNamesOf(X509* cert) {
  std::vector<std::string> names;
  X509_NAME* subject = X509_get_subject_name(cert);
  for (int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); index >= 0;
       index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) {
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0) throw Refused("the signer's common name cannot be read");
    names.emplace_back(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
  }
  return names;
}

// SHA-256 of the certificate's SubjectPublicKeyInfo, in hexadecimal.
std::string publicKeySha256(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  if (length <= 0) throw Refused("the signer's public key cannot be read");
  unsigned char digest[32];
  const bool hashed = EVP_Digest(der, static_cast<std::size_t>(length), digest, nullptr,
                                 EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  if (!hashed) throw Refused("the signer's public key cannot be hashed");
  return toHexLower(digest, sizeof digest);
}

void checkChain(X509* signer, STACK_OF(X509) * untrusted, X509_STORE* trust) {
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), trust, signer, untrusted) != 1) {
    throw Refused("the signer's chain cannot be checked: " + openSslError());
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    throw Refused(std::string("the signer is not trusted: ") +
                  X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
  }
  // The signer must be a certificate for signing code.
  if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) ||
      !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN)) {
    throw Refused("the signer's certificate is not for code signing");
  }
  if (!(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE)) {
    throw Refused("the signer's certificate may not make signatures");
  }
}

void checkImageDigest(std::string_view file, const PeSignatureLayout& layout,
                      const X509_SIG* info) {
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* signedDigest = nullptr;
  X509_SIG_get0(info, &algorithm, &signedDigest);
  const int nid = OBJ_obj2nid(algorithm->algorithm);
  // SHA-1 and MD5 digests are no longer accepted: a collision would let a file be swapped.
  if (nid != NID_sha256 && nid != NID_sha384 && nid != NID_sha512) {
    throw Refused("the signature uses a digest that is not accepted");
  }
  const EVP_MD* md = EVP_get_digestbynid(nid);
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
    throw Refused("the image digest cannot be computed: " + openSslError());
  }
  for (const auto& [begin, end] : layout.digestRanges()) {
    if (EVP_DigestUpdate(ctx.get(), file.data() + begin, end - begin) != 1) {
      throw Refused("the image digest cannot be computed: " + openSslError());
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw Refused("the image digest cannot be computed: " + openSslError());
  }
  if (static_cast<int>(length) != ASN1_STRING_length(signedDigest) ||
      CRYPTO_memcmp(digest, ASN1_STRING_get0_data(signedDigest), length) != 0) {
    throw Refused("the file was changed after it was signed (image digest mismatch)");
  }
}

}  // namespace

SignatureVerdict verifyAuthenticode(std::string_view file, const InstallerPublisher& publisher,
                                    X509_STORE* trust) {
  SignatureVerdict verdict;
  ERR_clear_error();
  try {
    PeSignatureLayout layout;
    try {
      layout = readPeSignatureLayout(file);
    } catch (const PeFormatError& e) {
      throw Refused(e.what());
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(layout.signature.data());
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(layout.signature.size())));
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
      throw Refused("the signature cannot be read");
    }
    if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1) {
      throw Refused("the signature must have exactly one signer");
    }
    IndirectData indirect = readIndirectData(p7.get());

    CertsPtr signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
      throw Refused("the signer's certificate is missing");
    X509* signer = sk_X509_value(signers.get(), 0);
    const std::vector<std::string> names = commonNamesOf(signer);
    if (names.size() == 1) verdict.signer = names.front();

    // The signature over the signed content (its chain is checked below, for code signing).
    // Authenticode names exactly one digest algorithm; more would also leave digest filters on
    // the content chain after PKCS7_verify.
    if (sk_X509_ALGOR_num(p7->d.sign->md_algs) != 1) {
      throw Refused("the signature must name exactly one digest algorithm");
    }
    // A buffer filter over the memory BIO: PKCS7_verify copies a bare memory BIO into one of its
    // own, which it does not free when the signed data is unusable.
    BioPtr content(BIO_new(BIO_f_buffer()));
    BIO* bytes =
        BIO_new_mem_buf(indirect.signedBytes.data(), static_cast<int>(indirect.signedBytes.size()));
    if (content && bytes) {
      BIO_push(content.get(), bytes);
    } else {
      BIO_free(bytes);
      content.reset();
    }
    if (!content ||
        PKCS7_verify(p7.get(), nullptr, nullptr, content.get(), nullptr, PKCS7_NOVERIFY) != 1) {
      throw Refused("the signature is not valid: " + openSslError());
    }
    checkChain(signer, p7->d.sign->cert, trust);
    checkImageDigest(file, layout, indirect.digestInfo.get());
    if (std::string refusal = publisherRefusal(publisher, names, publicKeySha256(signer));
        !refusal.empty()) {
      throw Refused(refusal);
    }
    verdict.trusted = true;
  } catch (const Refused& e) {
    verdict.trusted = false;
    verdict.reason = e.what();
  }
  ERR_clear_error();
  return verdict;
}

}  // namespace quelmor::platform
