#include "platform/code_signing/signature_der.h"

#include <cstdint>
#include <optional>

namespace quelmor::platform {

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kExplicit0 = 0xA0;  // [0] constructed
constexpr unsigned char kImplicit1 = 0xA1;  // [1] constructed

// 1.2.840.113549.1.9.6 (PKCS#9 counter-signature) and 1.3.6.1.4.1.311.3.3.1 (RFC 3161 token).
constexpr std::string_view kCounterSignature("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x06", 9);
constexpr std::string_view kRfc3161Timestamp("\x2B\x06\x01\x04\x01\x82\x37\x03\x03\x01", 10);

struct Element {
  unsigned char tag = 0;
  std::string_view contents;
};

// Reads one element from the front of `bytes` and removes it; nothing on a malformed element.
std::optional<Element> take(std::string_view& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  Element e;
  e.tag = at(0);
  if ((e.tag & 0x1F) == 0x1F) return std::nullopt;  // multi-byte tags do not occur here
  std::size_t header = 2;
  std::uint64_t length = at(1);
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 4 || bytes.size() < 2 + count)
      return std::nullopt;  // indefinite or huge
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | at(2 + i);
    header += count;
  }
  if (length > bytes.size() - header) return std::nullopt;
  e.contents = bytes.substr(header, static_cast<std::size_t>(length));
  bytes.remove_prefix(header + static_cast<std::size_t>(length));
  return e;
}

std::optional<Element> takeTagged(std::string_view& bytes, unsigned char tag) {
  std::optional<Element> e = take(bytes);
  if (!e || e->tag != tag) return std::nullopt;
  return e;
}

}  // namespace

std::size_t derElementLength(std::string_view bytes) {
  std::string_view rest = bytes;
  if (!take(rest)) return 0;
  return bytes.size() - rest.size();
}

std::string unauthenticatedAttributeRefusal(std::string_view der) {
  const std::string unreadable = "the signature's signer information cannot be read";
  // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT SignedData }
  std::optional<Element> contentInfo = takeTagged(der, kSequence);
  if (!contentInfo) return unreadable;
  std::string_view ci = contentInfo->contents;
  std::optional<Element> wrapped;
  if (!takeTagged(ci, kOid) || !(wrapped = takeTagged(ci, kExplicit0))) return unreadable;
  std::string_view wrappedContents = wrapped->contents;
  std::optional<Element> signedData = takeTagged(wrappedContents, kSequence);
  if (!signedData) return unreadable;
  // SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo, [0] certificates
  //                           OPTIONAL, [1] crls OPTIONAL, signerInfos SET }
  std::string_view sd = signedData->contents;
  if (!take(sd) || !takeTagged(sd, kSet) || !takeTagged(sd, kSequence)) return unreadable;
  std::optional<Element> signerInfos;
  while (!sd.empty()) {
    std::optional<Element> e = take(sd);
    if (!e) return unreadable;
    if (e->tag == kSet) {
      signerInfos = e;
      break;
    }
    if (e->tag != kExplicit0 && e->tag != kImplicit1) return unreadable;
  }
  if (!signerInfos || !sd.empty()) return unreadable;
  std::string_view signers = signerInfos->contents;
  while (!signers.empty()) {
    // SignerInfo ::= SEQUENCE { ..., unauthenticatedAttributes [1] IMPLICIT SET OF Attribute
    //                           OPTIONAL } (the last element when present)
    std::optional<Element> signer = takeTagged(signers, kSequence);
    if (!signer) return unreadable;
    std::string_view fields = signer->contents;
    while (!fields.empty()) {
      std::optional<Element> field = take(fields);
      if (!field) return unreadable;
      if (field->tag != kImplicit1) continue;
      std::string_view attributes = field->contents;
      while (!attributes.empty()) {
        // Attribute ::= SEQUENCE { type OID, values SET }
        std::optional<Element> attribute = takeTagged(attributes, kSequence);
        if (!attribute) return unreadable;
        std::string_view a = attribute->contents;
        std::optional<Element> type = takeTagged(a, kOid);
        if (!type) return unreadable;
        if (type->contents != kCounterSignature && type->contents != kRfc3161Timestamp) {
          return "the signature carries unsigned data other than a timestamp";
        }
      }
    }
  }
  return {};
}

}  // namespace quelmor::platform
