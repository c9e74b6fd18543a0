/*
 * Checks how DateTime writes and reads dates, mostly against expected texts in dates.json, which
 * each vector test loads for itself. Instants and local fields go out through the formatters.
 * Texts come in through parseIso8601 directly or through EncApiModel::readDate, which throws
 * EnvelopeError where the plain parser gives an empty result.
 */
#include <gtest/gtest.h>

#include "base/date_time.h"
#include "protocol/model/enc_api_model.h"
#include "vectors.h"

namespace quelmor {
namespace {

TEST(Dates, OutgoingUtcVectors) {
  auto vectors = test::readVectorJson("dates.json");
  for (const auto& c : vectors["outgoing_utc"]) {
    auto d = DateTime::fromUnixMicrosUtc(c["instant_us"].get<std::int64_t>());
    EXPECT_EQ(d.toIso8601Utc(), c["text"].get<std::string>());
  }
}

TEST(Dates, LocalFieldTextVectors) {
  auto vectors = test::readVectorJson("dates.json");
  for (const auto& c : vectors["activate_local"]) {
    const auto& f = c["local_fields"];
    DateTime d{f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>(), f[4].get<int>(),
               f[5].get<int>(), f[6].get<int>(), false,           std::nullopt};
    EXPECT_EQ(d.toFieldText(), c["text"].get<std::string>());
  }
}

TEST(Dates, EnvelopeReaderVectors) {
  auto vectors = test::readVectorJson("dates.json");
  for (const auto& c : vectors["envelope_reader"]) {
    std::string text = c["text"].get<std::string>();
    SCOPED_TRACE(text);
    // A row holds either an error or a nonce_date; an error row ends here, since it has no date to
    // compare.
    if (c.contains("error")) {
      EXPECT_THROW(EncApiModel::readDate(text), EnvelopeError);
      continue;
    }
    auto d = EncApiModel::readDate(text);
    EXPECT_EQ(d.year, c["nonce_date"][0].get<int>());
    EXPECT_EQ(d.month, c["nonce_date"][1].get<int>());
    EXPECT_EQ(d.day, c["nonce_date"][2].get<int>());
  }
}

TEST(Dates, ReaderZonesAndRejections) {
  auto zulu = DateTime::parseIso8601("2024-05-02T10:11:12.5Z");
  ASSERT_TRUE(zulu);
  EXPECT_TRUE(zulu->isUtc);
  EXPECT_EQ(zulu->microsecond, 500000);
  auto noZone = DateTime::parseIso8601("2024-05-02T23:30");
  ASSERT_TRUE(noZone);
  EXPECT_FALSE(noZone->isUtc);
  EXPECT_EQ(noZone->day, 2);
  // An offset is applied while reading: 22:30 at -03:30 is 22:30 plus 3:30, so 02:00 UTC on the
  // next day, May 2.
  auto negative = DateTime::parseIso8601("2024-05-01T22:30:00-0330");
  ASSERT_TRUE(negative);
  EXPECT_TRUE(negative->isUtc);
  EXPECT_EQ(negative->day, 2);
  EXPECT_EQ(negative->hour, 2);
  // Besides impossible dates, half-finished forms are refused: a T with no time after it, a
  // fraction point with no digits, and months or days without their leading zero.
  for (const char* bad :
       {"yesterday", "2024-13-01", "2024-02-30", "2024-05-02T25:00", "2024-05-02T",
        "2024-05-02X10:00", "", "2024-5-2", "2024-05-02T10:11:12.Z"}) {
    EXPECT_FALSE(DateTime::parseIso8601(bad)) << bad;
  }
  EXPECT_TRUE(DateTime::parseIso8601("2024-02-29"));
}

TEST(Dates, DayMonthYear) {
  DateTime d{2024, 3, 7, 0, 0, 0, 0, false, std::nullopt};
  EXPECT_EQ(d.toDayMonthYear(), "07/03/2024");
}

}  // namespace
}  // namespace quelmor
