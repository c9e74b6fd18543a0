#include "platform/code_signing/pe_image.h"

#include <string>

#include "platform/code_signing/signature_der.h"

namespace quelmor::platform {

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;
constexpr std::uint32_t kCertificateTableIndex = 4;
constexpr std::size_t kWinCertificateHeader = 8;

[[noreturn]] void fail(const std::string& what) { throw PeFormatError(what); }

std::uint64_t roundUpTo8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

bool allZero(std::string_view bytes) {
  for (char c : bytes) {
    if (c != 0) return false;
  }
  return true;
}

// Little-endian reads that refuse to step outside the file.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::uint16_t u16(std::uint64_t offset, const char* what) const {
    return static_cast<std::uint16_t>(unsignedAt(offset, 2, what));
  }
  std::uint32_t u32(std::uint64_t offset, const char* what) const {
    return static_cast<std::uint32_t>(unsignedAt(offset, 4, what));
  }

 private:
  std::uint64_t unsignedAt(std::uint64_t offset, int width, const char* what) const {
    if (!fits(offset, static_cast<std::uint64_t>(width)))
      fail(std::string("the file ends inside ") + what);
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value =
          (value << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset) + i]);
    }
    return value;
  }

  std::string_view bytes_;
};

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> PeSignatureLayout::digestRanges() const {
  return {{0, checksumOffset},
          {checksumOffset + 4, certificateEntryOffset},
          {certificateEntryOffset + 8, certificateTableOffset}};
}

PeSignatureLayout readPeSignatureLayout(std::string_view file) {
  const Reader in(file);
  if (!in.fits(0, 2) || file[0] != 'M' || file[1] != 'Z')
    fail("not a Windows program (no MZ header)");
  const std::uint64_t peOffset = in.u32(0x3C, "the DOS header");
  if (!in.fits(peOffset, 4) || file.substr(peOffset, 4) != std::string_view("PE\0\0", 4)) {
    fail("not a Windows program (no PE signature)");
  }
  const std::uint64_t coff = peOffset + 4;
  const std::uint64_t optionalSize = in.u16(coff + 16, "the COFF header");
  const std::uint64_t optional = coff + 20;
  if (!in.fits(optional, optionalSize)) fail("the optional header does not fit the file");

  const std::uint16_t magic = in.u16(optional, "the optional header");
  std::uint64_t countOffset = 0;
  if (magic == kPe32Magic) {
    countOffset = 92;
  } else if (magic == kPe32PlusMagic) {
    countOffset = 108;
  } else {
    fail("unknown optional header kind");
  }
  const std::uint64_t directories = countOffset + 4;
  if (optionalSize < directories) fail("the optional header is too short for its data directories");
  const std::uint32_t directoryCount = in.u32(optional + countOffset, "the optional header");
  const std::uint64_t entry = directories + 8ull * kCertificateTableIndex;
  if (directoryCount <= kCertificateTableIndex || optionalSize < entry + 8) {
    fail("the file has no certificate table entry, so it is not signed");
  }

  PeSignatureLayout layout;
  layout.checksumOffset = static_cast<std::size_t>(optional + 64);
  layout.certificateEntryOffset = static_cast<std::size_t>(optional + entry);
  const std::uint64_t tableOffset = in.u32(optional + entry, "the certificate table entry");
  const std::uint64_t tableSize = in.u32(optional + entry + 4, "the certificate table entry");
  if (tableOffset == 0 || tableSize == 0) fail("the file is not signed (empty certificate table)");
  if (!in.fits(tableOffset, tableSize)) fail("the certificate table lies outside the file");
  if (tableOffset < layout.certificateEntryOffset + 8)
    fail("the certificate table overlaps the headers");
  // Bytes after the table would be outside the digest: a signed file must end with its table.
  if (tableOffset + tableSize != file.size()) fail("data follows the certificate table");
  layout.certificateTableOffset = static_cast<std::size_t>(tableOffset);

  // Exactly one WIN_CERTIFICATE: its length, padded to 8 bytes, is the whole table. Neither the
  // table nor the entry's padding is covered by the image digest, so nothing may hide there.
  const std::uint32_t length = in.u32(tableOffset, "the certificate table");
  if (length < kWinCertificateHeader + 1 || length > tableSize) {
    fail("the first certificate entry does not fit the certificate table");
  }
  if (roundUpTo8(length) != tableSize) {
    fail("the certificate table holds more than one signature entry");
  }
  if (!allZero(file.substr(static_cast<std::size_t>(tableOffset + length), tableSize - length))) {
    fail("the padding of the certificate table is not zero");
  }
  if (in.u16(tableOffset + 4, "the certificate table") != kWinCertRevision2 ||
      in.u16(tableOffset + 6, "the certificate table") != kWinCertTypePkcsSignedData) {
    fail("the first certificate entry is not a PKCS#7 signature");
  }
  const std::string_view content =
      file.substr(static_cast<std::size_t>(tableOffset + kWinCertificateHeader),
                  length - kWinCertificateHeader);
  // The signature's DER fills the entry but for at most 7 zero bytes of padding.
  const std::size_t derLength = derElementLength(content);
  if (derLength == 0) fail("the signature in the certificate entry is not DER");
  const std::string_view padding = content.substr(derLength);
  if (padding.size() > 7 || !allZero(padding)) {
    fail("bytes follow the signature inside its certificate entry");
  }
  layout.signature = content.substr(0, derLength);
  if (std::string refusal = unauthenticatedAttributeRefusal(layout.signature); !refusal.empty()) {
    fail(refusal);
  }
  return layout;
}

}  // namespace quelmor::platform
