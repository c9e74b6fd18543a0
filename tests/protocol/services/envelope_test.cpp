/*
 * Runs the encrypted envelope in both directions against stored vectors, then probes broken input.
 * A request map is signed, turned into plaintext and encrypted into an envelope whose JSON text
 * must match exactly; a response goes the other way, from JSON text through EncApiModel and
 * decryptWith to ApiResponse. The date in the envelope ties both ends together, since the nonce is
 * made from a seed and that year, month and day. Encryption reports bad secrets by throwing, while
 * decryption answers with the text "error".
 */
#include <gtest/gtest.h>

#include "base/crypto_bytes.h"
#include "protocol/model/api_response.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "vectors.h"

namespace quelmor {
namespace {

SharedSecrets vectorSecrets() { return SharedSecrets::fromText(test::readVectorFile("info.txt")); }

TEST(Envelope, ReproducesRequestVectors) {
  auto vectors = test::readVectorJson("envelope.json");
  auto secrets = vectorSecrets();
  for (const auto& r : vectors["requests"]) {
    SCOPED_TRACE(r["name"].get<std::string>());
    TextMap map;
    for (const auto& f : r["fields"]) map[f[0].get<std::string>()] = f[1].get<std::string>();
    // The signing key is in the map only while createSignature runs. Hash is added afterwards, so
    // it does not cover itself, and Key is erased before the plaintext is built, so the secret
    // does not travel in the envelope.
    map["Key"] = secrets.section(SharedSecrets::kSignatureKey);
    std::string hash = Hashing::createSignature(map);
    map["Hash"] = hash;
    map.erase("Key");
    TextMap expectedPairs;
    for (const auto& f : r["signed_pairs"])
      expectedPairs[f[0].get<std::string>()] = f[1].get<std::string>();
    EXPECT_EQ(map, expectedPairs);
    EXPECT_EQ(EncryptionService::plaintextOf(map).view(), r["plaintext"].get<std::string>());
    auto instant = DateTime::fromUnixMicrosUtc(r["instant_us"].get<std::int64_t>());
    // The stored instant stands in for the clock, so date and nonce come out the same on each run
    // and the whole JSON text can be compared, field order included.
    auto envelope = EncryptionService::encryptAt(secrets, map, instant);
    EXPECT_EQ(envelope.toJson(), r["envelope"].get<std::string>());
  }
}

TEST(Envelope, ReproducesResponseVectors) {
  auto vectors = test::readVectorJson("envelope.json");
  auto secrets = vectorSecrets();
  for (const auto& r : vectors["responses"]) {
    SCOPED_TRACE(r["name"].get<std::string>());
    auto envelope = EncApiModel::fromJsonText(r["envelope"].get<std::string>());
    auto nonceDate = r["nonce_date"];
    EXPECT_EQ(envelope.date.year, nonceDate[0].get<int>());
    EXPECT_EQ(envelope.date.month, nonceDate[1].get<int>());
    EXPECT_EQ(envelope.date.day, nonceDate[2].get<int>());
    std::string plain =
        EncryptionService::decryptWith(secrets, envelope.value, envelope.date, envelope.tag);
    EXPECT_EQ(plain, r["plaintext"].get<std::string>());
    // "error" is decryptWith's failure answer and is not JSON, so a caller that passes it straight
    // on still ends in ApiResponseError.
    if (plain == "error") {
      EXPECT_THROW(ApiResponse::fromJsonText(plain), ApiResponseError);
      continue;
    }
    auto response = ApiResponse::fromJsonText(plain);
    const auto& expected = r["api_response"];
    EXPECT_EQ(response.statusCode, expected["StatusCode"].get<std::int64_t>());
    EXPECT_EQ(response.body, expected["Body"].get<std::string>());
    EXPECT_EQ(response.hash, expected["Hash"].get<std::string>());
    // Parsing does not check the signature: the result is compared with an expected flag, so a
    // caller has to ask signatureValid separately.
    EXPECT_EQ(response.signatureValid(secrets.section(SharedSecrets::kSignatureKey)),
              expected["signature_valid"].get<bool>());
  }
}

TEST(Envelope, ReaderRejectsVectorFailures) {
  auto vectors = test::readVectorJson("envelope.json");
  for (const auto& r : vectors["reader_failures"]) {
    SCOPED_TRACE(r["name"].get<std::string>());
    EXPECT_THROW(EncApiModel::fromJsonText(r["envelope"].get<std::string>()), EnvelopeError);
  }
  EXPECT_THROW(EncApiModel::fromJsonText("not json"), EnvelopeError);
  EXPECT_THROW(EncApiModel::fromJsonText("[1,2]"), EnvelopeError);
}

TEST(ApiResponseReading, FollowsVectorTable) {
  auto vectors = test::readVectorJson("envelope.json");
  for (const auto& r : vectors["api_response_reading"]) {
    SCOPED_TRACE(r["name"].get<std::string>());
    std::string plain = r["plaintext"].get<std::string>();
    if (r.contains("error")) {
      EXPECT_THROW(ApiResponse::fromJsonText(plain), ApiResponseError);
      continue;
    }
    auto response = ApiResponse::fromJsonText(plain);
    EXPECT_EQ(response.statusCode, r["api_response"]["StatusCode"].get<std::int64_t>());
    EXPECT_EQ(response.body, r["api_response"]["Body"].get<std::string>());
  }
  // Fractions are cut toward zero: -400.9 gives -400, where rounding down would give -401. 1e300
  // does not fit a 64-bit integer, and C++ leaves such a conversion undefined, so it has to be
  // refused.
  EXPECT_EQ(ApiResponse::fromJsonText(R"({"StatusCode":-400.9,"Body":"","Hash":""})").statusCode,
            -400);
  EXPECT_THROW(ApiResponse::fromJsonText(R"({"StatusCode":1e300,"Body":"","Hash":""})"),
               ApiResponseError);
}

TEST(Nonce, ReproducesNonceVectors) {
  auto vectors = test::readVectorJson("nonce.json");
  for (const auto& c : vectors["cases"]) {
    DateTime date;
    date.year = c["date"][0].get<int>();
    date.month = c["date"][1].get<int>();
    date.day = c["date"][2].get<int>();
    std::string seed = c["seed"].get<std::string>();
    if (c.contains("error")) {
      EXPECT_THROW(EncryptionService::generateUniqueNonce(seed, date), std::invalid_argument);
    } else {
      EXPECT_EQ(toHexLower(EncryptionService::generateUniqueNonce(seed, date)),
                c["nonce_hex"].get<std::string>());
    }
  }
}

TEST(Decrypt, NeverThrowsAndAnswersErrorForBrokenInput) {
  auto secrets = vectorSecrets();
  auto good = EncryptionService::encryptText(secrets, "{\"a\":1}", DateTime::fromUnixMicrosUtc(0));
  // Proves that the untouched envelope opens, so that each "error" below comes from the one thing
  // changed; without it, broken vector secrets would make those checks pass for the wrong reason.
  ASSERT_EQ(EncryptionService::decryptWith(secrets, good.value, good.date, good.tag), "{\"a\":1}");

  // In turn: a five-character key, no sections after the key, and a seven-character seed beside a
  // key of full length. Whatever such secrets raise inside, decryptWith must turn it into "error".
  auto shortKey = SharedSecrets::fromText("g---s---short---DEVNONCE-x---aad");
  auto fewSections = SharedSecrets::fromText("g---s---k");
  auto shortSeed =
      SharedSecrets::fromText(std::string("g---s---") + std::string(32, 'k') + "---1234567---a");
  EXPECT_EQ(EncryptionService::decryptWith(shortKey, good.value, good.date, good.tag), "error");
  EXPECT_EQ(EncryptionService::decryptWith(fewSections, good.value, good.date, good.tag), "error");
  EXPECT_EQ(EncryptionService::decryptWith(shortSeed, good.value, good.date, good.tag), "error");
  EXPECT_EQ(EncryptionService::decryptWith(secrets, good.value, good.date, "AAAA"), "error");
  EXPECT_EQ(EncryptionService::decryptWith(secrets, good.value + "=", good.date, good.tag),
            "error");
  // Exactly one day after the epoch: value and tag are intact, but 2 January 1970 gives another
  // nonce, so authentication fails.
  auto nextDay = DateTime::fromUnixMicrosUtc(86'400'000'000LL);
  EXPECT_EQ(EncryptionService::decryptWith(secrets, good.value, nextDay, good.tag), "error");

  // Authentic ciphertext of bytes that are not UTF-8 is still a failure.
  auto notUtf8 =
      EncryptionService::encryptText(secrets, "\xFF\xFE", DateTime::fromUnixMicrosUtc(0));
  EXPECT_EQ(EncryptionService::decryptWith(secrets, notUtf8.value, notUtf8.date, notUtf8.tag),
            "error");
}

TEST(Encrypt, FailsLoudlyOnBrokenSecrets) {
  TextMap map{{"A", "1"}};
  auto now = DateTime::fromUnixMicrosUtc(0);
  // "g---s" has only sections 0 and 1, so asking for a later one throws out_of_range. The second
  // text has all five sections but a five-byte key, hence the different exception.
  EXPECT_THROW(EncryptionService::encryptAt(SharedSecrets::fromText("g---s"), map, now),
               std::out_of_range);
  EXPECT_THROW(EncryptionService::encryptAt(
                   SharedSecrets::fromText("g---s---short---DEVNONCE-x---aad"), map, now),
               std::invalid_argument);
}

TEST(Encrypt, SameUtcDayUsesSameNonceAndMidnightMovesIt) {
  auto secrets = vectorSecrets();
  TextMap map{{"A", "1"}};
  // The first two instants are the first and last microsecond of 2 May 2024 UTC, and the third is
  // one microsecond later, so only the date can account for the changed value.
  auto morning =
      EncryptionService::encryptAt(secrets, map, DateTime::fromUnixMicrosUtc(1714608000000000));
  auto evening =
      EncryptionService::encryptAt(secrets, map, DateTime::fromUnixMicrosUtc(1714694399999999));
  auto after =
      EncryptionService::encryptAt(secrets, map, DateTime::fromUnixMicrosUtc(1714694400000000));
  EXPECT_EQ(morning.value, evening.value);  // same key, nonce and plaintext
  EXPECT_NE(morning.value, after.value);
  EXPECT_EQ(after.toJson().substr(after.toJson().find("\"date\"")),
            "\"date\":\"2024-05-03T00:00:00.000Z\"}");
}

}  // namespace
}  // namespace quelmor
