#pragma once
// The box cipher: AES-256-CBC with PKCS#7 padding under the 32-byte store key, and the key
// checksum (CRC-32 of the key's SHA-256 digest) from which every frame's checksum continues.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelmor::storage {

inline constexpr const char* kBadKeyLength =
    "The encryption key has to be a 32 byte (256 bit) array.";
inline constexpr const char* kBadPadding = "Invalid or corrupted pad block";

class BoxCipher {
 public:
  static constexpr std::size_t kIvSize = 16;

  // Throws std::invalid_argument kBadKeyLength unless the key is 32 bytes.
  explicit BoxCipher(std::span<const std::uint8_t> key);
  BoxCipher(const BoxCipher&) = default;
  BoxCipher& operator=(const BoxCipher&) = default;
  // Wipes the key copy this cipher holds.
  ~BoxCipher();

  std::uint32_t keyChecksum() const { return keyChecksum_; }

  // iv (16 bytes) followed by the padded ciphertext of plain.
  std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& plain,
                                    const std::array<std::uint8_t, kIvSize>& iv) const;
  std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& plain) const;  // random iv

  // The plain value of iv + ciphertext. Throws FormatError kBadPadding when the padding is wrong
  // or the ciphertext is not whole blocks, kNotEnoughBytes when there is no whole vector.
  std::vector<std::uint8_t> decrypt(const std::uint8_t* data, std::size_t size) const;

  // CRC-32 (zlib) of data, continued from start.
  static std::uint32_t crc32(std::uint32_t start, const std::uint8_t* data, std::size_t size);

 private:
  std::array<std::uint8_t, 32> key_{};
  std::uint32_t keyChecksum_ = 0;
};

}  // namespace quelmor::storage
