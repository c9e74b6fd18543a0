#include "storage/box_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "base/crypto_bytes.h"
#include "storage/value_codec.h"

namespace quelmor::storage {

namespace {

struct CipherContext {
  CipherContext() : ctx(EVP_CIPHER_CTX_new()) {
    if (!ctx) throw std::runtime_error("cannot create a cipher context");
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  EVP_CIPHER_CTX* ctx;
};

}  // namespace

BoxCipher::~BoxCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

BoxCipher::BoxCipher(std::span<const std::uint8_t> key) {
  if (key.size() != key_.size()) throw std::invalid_argument(kBadKeyLength);
  std::copy(key.begin(), key.end(), key_.begin());
  auto digest = sha256(key_.data(), key_.size());
  keyChecksum_ = crc32(0, digest.data(), digest.size());
}

std::uint32_t BoxCipher::crc32(std::uint32_t start, const std::uint8_t* data, std::size_t size) {
  uLong crc = start;
  while (size > 0) {
    auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = ::crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> BoxCipher::encrypt(const std::vector<std::uint8_t>& plain) const {
  Bytes random = randomBytes(kIvSize);
  std::array<std::uint8_t, kIvSize> iv{};
  std::copy(random.begin(), random.end(), iv.begin());
  return encrypt(plain, iv);
}

std::vector<std::uint8_t> BoxCipher::encrypt(const std::vector<std::uint8_t>& plain,
                                             const std::array<std::uint8_t, kIvSize>& iv) const {
  // PKCS#7 always adds 1 to 16 bytes, so the ciphertext is the next whole block above plain.
  std::size_t cipherSize = (plain.size() / 16 + 1) * 16;
  std::vector<std::uint8_t> out(kIvSize + cipherSize);
  std::copy(iv.begin(), iv.end(), out.begin());
  CipherContext c;
  int written = 0, last = 0;
  bool ok = EVP_EncryptInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key_.data(), iv.data()) == 1 &&
            EVP_EncryptUpdate(c.ctx, out.data() + kIvSize, &written, plain.data(),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(c.ctx, out.data() + kIvSize + written, &last) == 1;
  if (!ok || static_cast<std::size_t>(written + last) != cipherSize) {
    throw std::runtime_error("AES-256-CBC encryption failed");
  }
  return out;
}

std::vector<std::uint8_t> BoxCipher::decrypt(const std::uint8_t* data, std::size_t size) const {
  if (size < kIvSize) throw FormatError(kNotEnoughBytes);
  std::size_t cipherSize = size - kIvSize;
  if (cipherSize == 0 || cipherSize % 16 != 0) throw FormatError(kBadPadding);
  std::vector<std::uint8_t> plain(cipherSize);
  CipherContext c;
  int written = 0, last = 0;
  // Padding is checked here rather than by OpenSSL so that a bad pad block has one clear error.
  bool ok = EVP_DecryptInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key_.data(), data) == 1 &&
            EVP_CIPHER_CTX_set_padding(c.ctx, 0) == 1 &&
            EVP_DecryptUpdate(c.ctx, plain.data(), &written, data + kIvSize,
                              static_cast<int>(cipherSize)) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, plain.data() + written, &last) == 1;
  if (!ok) throw std::runtime_error("AES-256-CBC decryption failed");
  std::uint8_t pad = plain.back();
  if (pad == 0 || pad > 16) throw FormatError(kBadPadding);
  for (std::size_t i = plain.size() - pad; i < plain.size(); ++i) {
    if (plain[i] != pad) throw FormatError(kBadPadding);
  }
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace quelmor::storage
