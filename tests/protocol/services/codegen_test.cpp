/*
 * Checks one-time codes made from a shared secret and a millisecond timestamp, first against
 * stored vectors and then at the edges: secret length, negative times, time zones and clock
 * changes. Each test builds SharedSecrets from text, hands them to TOTPServices with a time and
 * compares the code or the message bytes under it. The last two tests take their time from
 * DateTime under a changed TZ, which is process-wide and so must be cleared before later tests
 * run.
 */
#include <gtest/gtest.h>

#include "base/crypto_bytes.h"
#include "protocol/services/totp_services.h"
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
    // For an error case the throw is all that is checked; continue keeps the lookups below to
    // cases that carry an expected message and code.
    if (c.contains("error")) {
      EXPECT_THROW(TOTPServices::generateFrom(secrets, ms, digits), std::out_of_range);
      continue;
    }
    // Checking the message before the code tells the two stages apart: if only the code differs,
    // the difference arises after the message is built.
    auto message = TOTPServices::message(secrets.section(0), ms);
    EXPECT_EQ(toHexLower(message), c["message_hex"].get<std::string>());
    auto result = TOTPServices::generateFrom(secrets, ms, digits);
    EXPECT_EQ(result.oTP, c["code"].get<std::string>());
    EXPECT_EQ(result.milliSecondSinceEpoch, ms);
  }
}

TEST(TOTPServices, UsesOnlyTheFirst117BytesAndCountsUtf8Bytes) {
  std::string secret117(117, 'a');
  auto base = TOTPServices::generateFrom(SharedSecrets::fromText(secret117), 42, 10);
  // "---" ends a section, so section 0 is 117 a's plus "tail", 121 bytes; equal codes show that
  // the last four play no part.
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
  // In two's complement -1 is 0xFF in all eight bytes, so this holds in either byte order. The
  // positions run 13, 27 and so on up to 111, the last of each run of 14.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[14 * i + 13], 0xFF);
}

TEST(TOTPServices, LocalAndUtcTimeOfOneInstantGiveTheSameCode) {
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  auto secrets = SharedSecrets::fromText(test::readVectorFile("info.txt"));
  auto utc = DateTime::fromUnixMicrosUtc(1714611072345678);
  auto local = DateTime::fromUnixMicrosLocal(1714611072345678);
  // The instant is 00:51 UTC on 2 May 2024 but 21:51 on 1 May in Sao Paulo, so even the date
  // differs while the milliseconds must not.
  EXPECT_NE(utc.hour, local.hour);
  EXPECT_EQ(utc.unixMillis(), local.unixMillis());
  EXPECT_EQ(TOTPServices::generateFrom(secrets, utc.unixMillis(), 10).oTP, "0913352618");
  unsetenv("TZ");
  tzset();
}

// The night the clocks go back repeats an hour and the night they go forward skips one; a local
// time must still stand for exactly the instant it was made from.
TEST(TOTPServices, LocalTimesAcrossDaylightSavingChangesKeepTheirInstant) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto secrets = SharedSecrets::fromText(test::readVectorFile("info.txt"));
  struct Case {
    const char* name;
    std::int64_t micros;
    int hour, minute;
  } cases[] = {
      // 2024-10-27 00:30Z is the first 02:30 (summer time), 01:30Z the second (winter time).
      {"first of the repeated 02:30", 1729989000123456, 2, 30},
      {"second of the repeated 02:30", 1729992600123456, 2, 30},
      // 2024-03-31 01:30Z is 03:30 summer time; 02:30 local does not exist that night.
      {"after the skipped hour", 1711848600000000, 3, 30},
      {"just before the skipped hour", 1711846799999000, 1, 59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto local = DateTime::fromUnixMicrosLocal(c.micros);
    auto utc = DateTime::fromUnixMicrosUtc(c.micros);
    EXPECT_EQ(local.hour, c.hour);
    EXPECT_EQ(local.minute, c.minute);
    EXPECT_EQ(local.unixMicros(), c.micros);
    EXPECT_EQ(local.toIso8601Utc(), utc.toIso8601Utc());
    Otpmodel fromLocal = TOTPServices::generateFrom(secrets, local.unixMillis(), 8);
    Otpmodel fromUtc = TOTPServices::generateFrom(secrets, utc.unixMillis(), 8);
    EXPECT_EQ(fromLocal.oTP, fromUtc.oTP);
    EXPECT_EQ(fromLocal.milliSecondSinceEpoch, fromUtc.milliSecondSinceEpoch);
  }
  // The two 02:30s are one hour apart, not the same instant.
  EXPECT_EQ(DateTime::fromUnixMicrosLocal(1729992600123456).unixMicros() -
                DateTime::fromUnixMicrosLocal(1729989000123456).unixMicros(),
            3'600'000'000LL);
  // Both values read 02:30 with the same fraction of a second, so comparing wall-clock fields
  // alone would call them equal.
  EXPECT_NE(DateTime::fromUnixMicrosLocal(1729989000123456),
            DateTime::fromUnixMicrosLocal(1729992600123456));
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace quelmor
