/*
 * Turns a request map or a ready plaintext into AES-256-GCM ciphertext, tag and date, and turns
 * such a triple back into text, using OpenSSL's EVP calls. Both directions take the key, nonce
 * seed and associated data from the same SharedSecrets and rebuild the nonce from seed and date,
 * so the date must travel with the message. Encrypting reports problems by throwing, while
 * decrypting folds every failure into one fixed text. No state is kept between calls.
 */
#include "protocol/services/encryption_service.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "base/crypto_bytes.h"
#include "base/secret_json.h"

namespace quelmor {

namespace {
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The unique_ptr frees the context on every way out of the caller, including the throws and early
// returns.
CipherContext newContext() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::runtime_error("cannot create a cipher context");
  return ctx;
}

// The length counts bytes, not characters: 31 ASCII letters plus one "é" make 33 bytes and are
// refused. The result is a view, not a copy, so the secrets must outlive its use.
std::string_view payloadKey(const SharedSecrets& secrets) {
  const std::string_view key = secrets.section(SharedSecrets::kPayloadKey);
  if (key.size() != kKeySize) {
    throw std::invalid_argument("payload key must be 32 bytes in UTF-8, found " +
                                std::to_string(key.size()));
  }
  return key;
}

const unsigned char* uc(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
}  // namespace

// For 15 March 2024 the last four bytes are E8 07 03 0F, since 2024 is 0x07E8 and the low byte
// goes first. Seed bytes after the eighth have no influence.
Nonce EncryptionService::generateUniqueNonce(std::string_view seed, const DateTime& date) {
  if (seed.size() < 8) throw std::invalid_argument("nonce seed shorter than 8 UTF-8 bytes");
  Nonce nonce{};
  for (std::size_t i = 0; i < 8; ++i) nonce[i] = static_cast<std::uint8_t>(seed[i]);
  auto year = static_cast<std::uint16_t>(date.year);
  nonce[8] = static_cast<std::uint8_t>(year & 0xFF);
  nonce[9] = static_cast<std::uint8_t>(year >> 8);
  nonce[10] = static_cast<std::uint8_t>(date.month);
  nonce[11] = static_cast<std::uint8_t>(date.day);
  return nonce;
}

SecureBuffer EncryptionService::plaintextOf(const TextMap& map) {
  WipedJson object = WipedJson::object();
  for (const auto& [key, value] : map) {
    object[WipedJson::string_t(key.data(), key.size())] =
        WipedJson::string_t(value.data(), value.size());
  }
  return dumpSecret(object);
}

EncApiModel EncryptionService::encrypt(const SharedSecrets& secrets, const TextMap& map) const {
  return encryptAt(secrets, map, DateTime::nowUtc());
}

EncApiModel EncryptionService::encryptAt(const SharedSecrets& secrets, const TextMap& map,
                                         const DateTime& now) {
  // The temporary buffer lives until the end of this full expression, so the view into it stays
  // valid throughout encryptText. Converting to UTC here matters because encryptText uses the
  // calendar day as given.
  return encryptText(secrets, plaintextOf(map).view(), now.toUtc());
}

EncApiModel EncryptionService::encryptText(const SharedSecrets& secrets, std::string_view plaintext,
                                           const DateTime& date) {
  const std::string_view key = payloadKey(secrets);
  Nonce nonce = generateUniqueNonce(secrets.section(SharedSecrets::kNonceSeed), date);
  const std::string_view aad = secrets.section(SharedSecrets::kAssociatedData);

  CipherContext ctx = newContext();
  // GCM adds no padding, so the ciphertext is exactly as long as the plaintext.
  std::string cipher(plaintext.size(), '\0');
  unsigned char tag[kTagSize];
  int length = 0;
  // The order is fixed: choose the cipher, set the nonce length, then load key and nonce, feed the
  // associated data (null output), then the text. The tag can be read only after the final step.
  // The && chain stops at the first call that fails.
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                                nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, uc(key), nonce.data()) == 1 &&
            (aad.empty() || EVP_EncryptUpdate(ctx.get(), nullptr, &length, uc(aad),
                                              static_cast<int>(aad.size())) == 1) &&
            EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), nullptr, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  if (!ok) throw std::runtime_error("AES-GCM encryption failed");

  EncApiModel model;
  model.value = base64Encode(reinterpret_cast<const std::uint8_t*>(cipher.data()), cipher.size());
  model.tag = base64Encode(tag, kTagSize);
  // The receiver needs this same date to rebuild the nonce; another day gives another nonce and
  // the tag check fails.
  model.date = date;
  return model;
}

std::string EncryptionService::decrypt(const SharedSecrets& secrets, const std::string& value,
                                       const DateTime& date,
                                       const std::string& tag) const noexcept {
  return decryptWith(secrets, value, date, tag);
}

std::string EncryptionService::decryptWith(const SharedSecrets& secrets, const std::string& value,
                                           const DateTime& date, const std::string& tag) noexcept {
  try {
    if (secrets.count() < 5) return kDecryptFailure;
    const std::string_view key = payloadKey(secrets);
    Nonce nonce = generateUniqueNonce(secrets.section(SharedSecrets::kNonceSeed), date);
    const std::string_view aad = secrets.section(SharedSecrets::kAssociatedData);
    auto tagBytes = base64Decode(tag);
    auto cipher = base64Decode(value);
    // The size must be exact because the tag call below reads kTagSize bytes from this buffer.
    if (!tagBytes || !cipher || tagBytes->size() != kTagSize) return kDecryptFailure;

    CipherContext ctx = newContext();
    std::string plain(cipher->size(), '\0');
    int length = 0;
    // This mirrors encryptText, except that the expected tag is set before the final step, which
    // does the comparison. Until that succeeds, the bytes in plain are unauthenticated and must
    // not be returned.
    bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                            nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, uc(key), nonce.data()) == 1 &&
        (aad.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &length, uc(aad),
                                          static_cast<int>(aad.size())) == 1) &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          cipher->data(), static_cast<int>(cipher->size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagBytes->data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), nullptr, &length) == 1;
    if (!ok || !isValidUtf8(plain)) return kDecryptFailure;
    return plain;
  } catch (...) {
    // A wrong key length or a short nonce seed throws in the helpers and ends here; escaping a
    // noexcept function would terminate the program.
    return kDecryptFailure;
  }
}

}  // namespace quelmor
