/*
 * Checks one-time code generation in two stages: TOTPServices::message combines a section of the
 * secrets with a millisecond timestamp, and generateFrom makes the code from the secrets, the time
 * and a digit count. Recorded vectors give the expected results, and the other tests cover secret
 * length, negative times and time zones. The time is passed in, so no result depends on the
 * current clock.
 */
#include <gtest/gtest.h>

#include "core/services/totp_services.h"
#include "core/utils/crypto_bytes.h"
#include "vectors.h"

namespace quelmor {
namespace {

TEST(TOTPServices, ReproducesCodegenVectors) {
  auto vectors = test::readVectorJson("codegen.json");
  for (const auto& c : vectors["cases"]) {
    auto secrets = SharedSecrets::fromText(test::readVectorFile(c["asset"].get<std::string>()));
    auto ms = c["ms"].get<std::int64_t>();
    int digits = c["digits"].get<int>();
    SCOPED_TRACE("ms=" + std::to_string(ms) + " digits=" + std::to_string(digits));
    if (c.contains("error")) {
      EXPECT_THROW(TOTPServices::generateFrom(secrets, ms, digits), std::out_of_range);
      continue;
    }
    auto message = TOTPServices::message(secrets.section(0), ms);
    // Compared before the code, so a failure shows whether the message or a later step is wrong.
    EXPECT_EQ(toHexLower(message), c["message_hex"].get<std::string>());
    auto result = TOTPServices::generateFrom(secrets, ms, digits);
    EXPECT_EQ(result.oTP, c["code"].get<std::string>());
    EXPECT_EQ(result.milliSecondSinceEpoch, ms);
  }
}

TEST(TOTPServices, UsesOnlyTheFirst117BytesAndCountsUtf8Bytes) {
  std::string secret117(117, 'a');
  auto base = TOTPServices::generateFrom(SharedSecrets::fromText(secret117), 42, 10);
  auto longer = TOTPServices::generateFrom(SharedSecrets::fromText(secret117 + "tail---x"), 42, 10);
  EXPECT_EQ(base.oTP, longer.oTP);
  // 116 characters with one two-byte character: 117 bytes, accepted.
  std::string multibyte = std::string(115, 'a') + "\xC3\xA9";
  EXPECT_NO_THROW(TOTPServices::generateFrom(SharedSecrets::fromText(multibyte), 1, 4));
  EXPECT_THROW(TOTPServices::generateFrom(SharedSecrets::fromText(std::string(116, 'a')), 1, 4),
               std::out_of_range);
}

TEST(TOTPServices, NegativeTimestampsUseTwosComplementBytes) {
  auto secrets = SharedSecrets::fromText(test::readVectorFile("info.txt"));
  auto m = TOTPServices::message(secrets.section(0), -1);
  // The timestamp's eight bytes sit at every 14th position: 13, 27 and so on up to 111. For -1
  // each of them is 0xFF.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[14 * i + 13], 0xFF);
}

TEST(TOTPServices, LocalAndUtcTimeOfOneInstantGiveTheSameCode) {
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  auto secrets = SharedSecrets::fromText(test::readVectorFile("info.txt"));
  auto utc = DateTime::fromUnixMicrosUtc(1714611072345678);
  auto local = DateTime::fromUnixMicrosLocal(1714611072345678);
  // Proves the zone took effect: the hours are 0 in UTC and 21 in local time.
  EXPECT_NE(utc.hour, local.hour);
  EXPECT_EQ(utc.unixMillis(), local.unixMillis());
  EXPECT_EQ(TOTPServices::generateFrom(secrets, utc.unixMillis(), 10).oTP, "0913352618");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace quelmor
