#include "platform/linux/aes_gcm_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/crypto_bytes.h"

namespace quelmor::platform {

namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherContext {
  CipherContext() : ctx(EVP_CIPHER_CTX_new()) {
    if (!ctx) throw DataProtectionError("cannot create a cipher context", 0);
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  EVP_CIPHER_CTX* ctx;
};

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Wipes the master key copy when the call ends, however it ends.
struct WipedKey {
  explicit WipedKey(MasterKey k) : key(k) {}
  ~WipedKey() { OPENSSL_cleanse(key.data(), key.size()); }
  MasterKey key;
};

}  // namespace

void secureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

std::string AesGcmDataProtection::protect(std::string_view plaintext) {
  WipedKey master(masterKey_->masterKey());
  const MasterKey& key = master.key;
  Bytes nonce = randomBytes(kNonceSize);
  std::string blob(1 + kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  out[0] = kVersion;
  std::copy(nonce.begin(), nonce.end(), out + 1);
  CipherContext c;
  int length = 0;
  unsigned char* cipher = out + 1 + kNonceSize;
  bool ok =
      EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
      EVP_EncryptUpdate(c.ctx, cipher, &length, bytesOf(plaintext),
                        static_cast<int>(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(c.ctx, cipher + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plaintext.size()) == 1;
  if (!ok) throw DataProtectionError("Failure on protecting data: AES-256-GCM failed", 0);
  return blob;
}

std::string AesGcmDataProtection::unprotect(std::string_view blob) {
  if (blob.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(blob[0]) != kVersion) {
    throw DataProtectionError("Failure on unprotecting data: not a protected blob", 0);
  }
  WipedKey master(masterKey_->masterKey());
  const MasterKey& key = master.key;
  const unsigned char* nonce = bytesOf(blob) + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  std::size_t cipherSize = blob.size() - 1 - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherContext c;
  int length = 0;
  bool ok = EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, out, &length, cipher, static_cast<int>(cipherSize)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                                const_cast<unsigned char*>(cipher + cipherSize)) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, out + length, &length) == 1;
  if (!ok) {
    secureWipe(plain);
    throw DataProtectionError(
        "Failure on unprotecting data: it was protected for another user or is damaged", 0);
  }
  return plain;
}

}  // namespace quelmor::platform
