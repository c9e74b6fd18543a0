#pragma once
// A bounds-checked reader of the parts of a Windows PE file that an Authenticode signature
// covers: where the header checksum and the certificate-table entry lie, where the certificate
// table starts, and the PKCS#7 signature inside its first WIN_CERTIFICATE. It reads downloaded
// bytes, so every offset and length is checked against the file before it is used.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace quelmor::platform {

class PeFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PeSignatureLayout {
  std::size_t checksumOffset = 0;          // the optional header's CheckSum (4 bytes)
  std::size_t certificateEntryOffset = 0;  // data directory 4, the certificate table (8 bytes)
  std::size_t certificateTableOffset = 0;  // file offset of the table; it runs to the end
  std::string_view signature;              // the PKCS#7 SignedData DER of the one WIN_CERTIFICATE

  // The byte ranges [begin, end) that the Authenticode image digest covers: the whole file
  // before the certificate table, without the checksum and the certificate-table entry.
  std::vector<std::pair<std::size_t, std::size_t>> digestRanges() const;
};

// Reads the layout of a signed PE file. Throws PeFormatError, saying what is wrong, when the file
// is not a PE image, carries no signature, or its certificate table does not fit the file, does
// not end the file, or does not hold exactly one PKCS#7 WIN_CERTIFICATE. The bytes that the image
// digest does not cover must hold nothing but the signature: the entry's length padded to 8 is
// the table's size, the DER fills the entry but for at most 7 zero bytes, and no signer carries
// unsigned data other than a timestamp.
PeSignatureLayout readPeSignatureLayout(std::string_view file);

}  // namespace quelmor::platform
