// libFuzzer target for what the service exchange does with the body of an answer: the envelope
// reader, the AES-GCM decryption into the inner record, the record reader and the signature check,
// with the development sample's secrets (tests/support/fixtures/vectors/info.txt).
//
// The first input byte picks what the rest is:
//   0  the answer body as it came off the wire
//   1  an inner record's plaintext, encrypted into a real envelope first, so that the record
//      reader is reached; the decryption must give the plaintext back (or "error" for text that
//      is not UTF-8)
//   2  an inner record whose "Hash" is replaced by its right signature: the check must accept it
// Errors the formats define (EnvelopeError, ApiResponseError) are fine; crashes, sanitizer reports
// and a broken round trip are findings.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "protocol/model/api_response.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/shared_secrets.h"

namespace {

using namespace quelmor;

const SharedSecrets& secrets() {
  static const SharedSecrets* loaded = [] {
    std::ifstream in(QUELMOR_VECTORS_DIR "/info.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* s = new SharedSecrets(SharedSecrets::fromText(text));
    if (s->count() < 5) std::abort();  // the fuzzer would only ever see "error"
    return s;
  }();
  return *loaded;
}

std::string_view signatureKey() { return secrets().section(SharedSecrets::kSignatureKey); }

// The exchange's path from a decoded JSON answer to the verified record; the decrypted plaintext.
std::string readAnswer(const nlohmann::json& answer) {
  EncApiModel envelope = EncApiModel::fromJson(answer);
  std::string plaintext =
      EncryptionService::decryptWith(secrets(), envelope.value, envelope.date, envelope.tag);
  try {
    ApiResponse record = ApiResponse::fromJsonText(plaintext);
    (void)record.signatureValid(signatureKey());
  } catch (const ApiResponseError&) {
  }
  return plaintext;
}

void wireBody(const std::string& body) {
  // As the HTTP client decodes a JSON answer.
  auto answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return;
  try {
    (void)readAnswer(answer);
  } catch (const EnvelopeError&) {
  }
}

void sealedRecord(const std::string& plaintext) {
  static const DateTime date = DateTime::fromUnixMicrosUtc(1714644672345000);
  EncApiModel envelope = EncryptionService::encryptText(secrets(), plaintext, date);
  std::string decrypted = readAnswer(nlohmann::json::parse(envelope.toJson()));
  const std::string expected =
      isValidUtf8(plaintext) ? plaintext : EncryptionService::kDecryptFailure;
  if (decrypted != expected) std::abort();
}

void signedRecord(const std::string& plaintext) {
  try {
    ApiResponse record = ApiResponse::fromJsonText(plaintext);
    record.hash = record.expectedSignature(signatureKey());
    if (!record.signatureValid(signatureKey())) std::abort();
  } catch (const ApiResponseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (mode) {
    case 0:
      wireBody(rest);
      break;
    case 1:
      sealedRecord(rest);
      break;
    case 2:
      signedRecord(rest);
      break;
  }
  return 0;
}
