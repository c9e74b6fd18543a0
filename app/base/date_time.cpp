#include "base/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace quelmor {

namespace {
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

std::int64_t utcFieldsToMicros(const DateTime& d) {
  std::int64_t days = daysFromCivil(d.year, d.month, d.day);
  return days * kMicrosPerDay + ((d.hour * 60LL + d.minute) * 60LL + d.second) * kMicrosPerSecond +
         d.microsecond;
}

// Milliseconds as three digits, then three more digits only when the sub-millisecond
// microseconds are not zero.
std::string fraction(int microsecond) {
  char buf[16];
  int millis = microsecond / 1000, micros = microsecond % 1000;
  if (micros == 0) {
    std::snprintf(buf, sizeof buf, "%03d", millis);
  } else {
    std::snprintf(buf, sizeof buf, "%03d%03d", millis, micros);
  }
  return buf;
}
}  // namespace

std::int64_t daysFromCivil(int year, int month, int day) {
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = floorDiv(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  std::int64_t era = floorDiv(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

DateTime DateTime::fromUnixMicrosUtc(std::int64_t micros) {
  DateTime d;
  std::int64_t days = floorDiv(micros, kMicrosPerDay);
  std::int64_t rest = micros - days * kMicrosPerDay;
  civilFromDays(days, d.year, d.month, d.day);
  std::int64_t seconds = rest / kMicrosPerSecond;
  d.microsecond = static_cast<int>(rest % kMicrosPerSecond);
  d.hour = static_cast<int>(seconds / 3600);
  d.minute = static_cast<int>(seconds / 60 % 60);
  d.second = static_cast<int>(seconds % 60);
  d.isUtc = true;
  d.instantMicros = micros;
  return d;
}

DateTime DateTime::fromUnixMicrosLocal(std::int64_t micros) {
  std::int64_t secondsSinceEpoch = floorDiv(micros, kMicrosPerSecond);
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) throw std::runtime_error("local time conversion failed");
#else
  if (localtime_r(&t, &tm) == nullptr) throw std::runtime_error("local time conversion failed");
#endif
  DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.microsecond = static_cast<int>(micros - secondsSinceEpoch * kMicrosPerSecond);
  d.isUtc = false;
  d.instantMicros = micros;
  return d;
}

DateTime DateTime::nowUtc() {
  auto now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  return fromUnixMicrosUtc(now.time_since_epoch().count());
}

DateTime DateTime::nowLocal() {
  auto now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  return fromUnixMicrosLocal(now.time_since_epoch().count());
}

std::int64_t DateTime::unixMicros() const {
  if (instantMicros) return *instantMicros;
  if (isUtc) return utcFieldsToMicros(*this);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return static_cast<std::int64_t>(t) * kMicrosPerSecond + microsecond;
}

bool DateTime::operator==(const DateTime& other) const {
  return year == other.year && month == other.month && day == other.day && hour == other.hour &&
         minute == other.minute && second == other.second && microsecond == other.microsecond &&
         isUtc == other.isUtc && unixMicros() == other.unixMicros();
}

std::int64_t DateTime::unixMillis() const { return floorDiv(unixMicros(), 1000); }

DateTime DateTime::toUtc() const { return isUtc ? *this : fromUnixMicrosUtc(unixMicros()); }

std::string DateTime::toIso8601Utc() const {
  DateTime u = toUtc();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.", u.year, u.month, u.day, u.hour,
                u.minute, u.second);
  return std::string(buf) + fraction(u.microsecond) + "Z";
}

std::string DateTime::toFieldText() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.", year, month, day, hour, minute,
                second);
  return std::string(buf) + fraction(microsecond);
}

std::string DateTime::toDayMonthYear() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
  return buf;
}

std::optional<DateTime> DateTime::parseIso8601(std::string_view text) {
  std::size_t pos = 0;
  auto digits = [&](std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      char c = text[pos + k];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    out = value;
    pos += count;
    return true;
  };
  auto accept = [&](char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };

  DateTime d;
  d.isUtc = false;
  if (!digits(4, d.year) || !accept('-') || !digits(2, d.month) || !accept('-') ||
      !digits(2, d.day)) {
    return std::nullopt;
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) {
    return std::nullopt;
  }
  if (pos == text.size()) return d;

  if (!accept('T') && !accept(' ')) return std::nullopt;
  if (!digits(2, d.hour) || !accept(':') || !digits(2, d.minute)) return std::nullopt;
  if (accept(':')) {
    if (!digits(2, d.second)) return std::nullopt;
    if (accept('.') || accept(',')) {
      std::size_t start = pos;
      int micro = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (pos - start < 6) micro = micro * 10 + (text[pos] - '0');
        ++pos;
      }
      std::size_t count = pos - start;
      if (count == 0) return std::nullopt;
      for (std::size_t k = count; k < 6; ++k) micro *= 10;
      d.microsecond = micro;
    }
  }
  if (d.hour > 23 || d.minute > 59 || d.second > 59) return std::nullopt;

  if (pos == text.size()) return d;
  if (accept('Z') || accept('z')) {
    if (pos != text.size()) return std::nullopt;
    d.isUtc = true;
    return d;
  }
  int sign = 0;
  if (accept('+'))
    sign = 1;
  else if (accept('-'))
    sign = -1;
  else
    return std::nullopt;
  int offsetHours = 0, offsetMinutes = 0;
  if (!digits(2, offsetHours)) return std::nullopt;
  if (pos < text.size()) {
    accept(':');
    if (!digits(2, offsetMinutes)) return std::nullopt;
  }
  if (pos != text.size() || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
  d.isUtc = true;
  std::int64_t offset = sign * (offsetHours * 60LL + offsetMinutes) * 60LL * kMicrosPerSecond;
  return fromUnixMicrosUtc(utcFieldsToMicros(d) - offset);
}

}  // namespace quelmor
