#pragma once
// Calendar date-times as the token service's envelopes use them: either UTC fields or local
// fields, with microsecond resolution, written and read as ISO 8601 text.
//
// A value made from an instant keeps that instant, and its fields are only a view of it: local
// fields alone cannot tell the two 02:30s of the night the clocks go back apart, so rebuilding the
// instant from them would move it by an hour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelmor {

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  bool isUtc = true;
  // Microseconds since the epoch of the instant the fields show; set by the fromUnixMicros and
  // now makers, absent for fields read from text without a zone (they go through the time zone).
  std::optional<std::int64_t> instantMicros;

  static DateTime fromUnixMicrosUtc(std::int64_t micros);
  static DateTime fromUnixMicrosLocal(std::int64_t micros);
  static DateTime nowUtc();
  static DateTime nowLocal();

  // Microseconds since the Unix epoch of the instant (local fields go through the time zone).
  std::int64_t unixMicros() const;
  // Milliseconds since the epoch, rounded toward minus infinity.
  std::int64_t unixMillis() const;
  DateTime toUtc() const;

  // "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z" of the UTC instant: six fraction digits only when the
  // microseconds are not zero.
  std::string toIso8601Utc() const;
  // "YYYY-MM-DD HH:MM:SS.mmm[uuu]" of the fields as they stand (no zone designator).
  std::string toFieldText() const;
  // "dd/MM/yyyy" of the fields as they stand.
  std::string toDayMonthYear() const;

  // ISO 8601 reading: a date alone, or a date with a time after "T" or a space, with optional
  // seconds and fraction. No zone: local fields as written. "Z": UTC fields as written.
  // An offset: converted to the UTC instant. Returns nothing for text it cannot read.
  static std::optional<DateTime> parseIso8601(std::string_view text);

  // Same fields, same kind (UTC or local) and the same instant.
  bool operator==(const DateTime& other) const;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int& year, int& month, int& day);

}  // namespace quelmor
