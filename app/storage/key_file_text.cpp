#include "storage/key_file_text.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace quelmor::storage {

namespace {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

struct SyntaxError {
  std::size_t byte;  // 1-based position of the byte where reading stopped
};
struct NumberOutOfRange {};

// A reader for JSON text (RFC 8259) that keeps only what the key file needs: the names of the
// top-level object's members and those of their values that are strings. Those values are
// decoded straight into wiped buffers; every other value is checked and skipped without being
// copied anywhere, so no parser's token buffer keeps a stored key in freed memory. Nesting is
// followed with a stack of its own (no recursion), so depth cannot exhaust the call stack.
class KeyFileReader {
 public:
  explicit KeyFileReader(std::string_view text) : text_(text) {}

  // The member table; empty `isObject` when the text is JSON but no object.
  KeyFileEntries read(bool& isObject) {
    // A byte order mark at the start is allowed.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    skipSpace();
    KeyFileEntries entries;
    isObject = peek() == '{';
    if (isObject) {
      readObject(entries);
    } else {
      skipValue();
    }
    skipSpace();
    if (at_ != text_.size()) fail();
    return entries;
  }

 private:
  [[noreturn]] void fail() const { throw SyntaxError{at_ + 1}; }
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  void expect(char c) {
    if (peek() != c) fail();
    ++at_;
  }
  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // The top-level object. A name that comes again keeps its first place and takes its last
  // value; a member whose last value is not a string is dropped.
  void readObject(KeyFileEntries& entries) {
    std::vector<bool> isString;  // beside `entries`, for the members seen so far
    expect('{');
    skipSpace();
    if (peek() == '}') {
      ++at_;
    } else {
      for (;;) {
        skipSpace();
        std::string name;
        readString(&name);
        skipSpace();
        expect(':');
        skipSpace();
        std::size_t index = 0;
        while (index < entries.size() && entries[index].first != name) ++index;
        if (index == entries.size()) {
          entries.emplace_back(std::move(name), SecureBuffer());
          isString.push_back(false);
        }
        if (peek() == '"') {
          SecureBuffer value;
          readString(&value);
          entries[index].second = std::move(value);
          isString[index] = true;
        } else {
          skipValue();
          entries[index].second.clear();
          isString[index] = false;
        }
        skipSpace();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect('}');
        break;
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!isString[i]) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
    entries.resize(kept);
  }

  // Any value, checked and dropped: containers are followed on an explicit stack.
  void skipValue() {
    std::vector<char> open;  // the closing bracket of each container entered
    for (;;) {
      skipSpace();
      const int c = peek();
      if (c == '{' || c == '[') {
        ++at_;
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        if (peek() == close) {
          ++at_;
        } else {
          open.push_back(close);
          if (close == '}') skipMemberName();
          continue;
        }
      } else if (c == '"') {
        skipString();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        readNumber();
      } else if (!skipWord("true") && !skipWord("false") && !skipWord("null")) {
        fail();
      }
      // After a value: the next one in the container, or its end, or the end of this value.
      for (;;) {
        if (open.empty()) return;
        skipSpace();
        if (peek() == ',') {
          ++at_;
          if (open.back() == '}') skipMemberName();
          break;
        }
        expect(open.back());
        open.pop_back();
      }
    }
  }

  void skipMemberName() {
    skipSpace();
    skipString();
    skipSpace();
    expect(':');
  }

  bool skipWord(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (peek() != static_cast<unsigned char>(word[i])) {
        if (i == 0) return false;
        fail();
      }
      ++at_;
    }
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, refused when it overflows a double (a
  // number too small for one reads as zero or nearly so, as with strtod).
  void readNumber() {
    const std::size_t start = at_;
    const auto digits = [this] {
      if (peek() < '0' || peek() > '9') fail();
      while (peek() >= '0' && peek() <= '9') ++at_;
    };
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (peek() == '.') {
      ++at_;
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      digits();
    }
    const std::string_view number = text_.substr(start, at_ - start);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range && overflows(number)) throw NumberOutOfRange{};
  }

  // Whether a number that a double cannot hold is too large rather than too small: the decimal
  // exponent of its first non-zero digit is positive.
  static bool overflows(std::string_view number) {
    if (number.front() == '-') number.remove_prefix(1);
    const std::size_t e = std::min(number.find_first_of("eE"), number.size());
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // zero
    // The first non-zero digit stands for 10^place.
    long long place = first < point ? static_cast<long long>(point - first) - 1
                                    : -static_cast<long long>(first - point);
    long long exponent = 0;
    std::string_view digits = e < number.size() ? number.substr(e + 1) : std::string_view();
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (char d : digits) {
      if (exponent < 1000000) exponent = exponent * 10 + (d - '0');  // far beyond any double
    }
    place += negative ? -exponent : exponent;
    return place > 0;
  }

  void skipString() { readString(static_cast<SecureBuffer*>(nullptr)); }

  // A string, decoded into `out` when there is one. `out` never needs to grow: the decoded text
  // is never longer than the quoted one.
  static void put(std::string& out, char c) { out.push_back(c); }
  static void put(SecureBuffer& out, char c) { out.append(c); }

  // The number of bytes from here to the closing quote (or the end).
  std::size_t quotedLength() const {
    std::size_t i = at_;
    while (i < text_.size() && text_[i] != '"') i += text_[i] == '\\' ? 2 : 1;
    return std::min(i, text_.size()) - at_;
  }

  template <typename Out>
  void readString(Out* out) {
    expect('"');
    if (out) out->reserve(quotedLength());
    for (;;) {
      const int c = peek();
      if (c < 0 || c < 0x20) fail();  // the end, or an unescaped control character
      ++at_;
      if (c == '"') return;
      if (c != '\\') {
        if (out) put(*out, static_cast<char>(c));
        continue;
      }
      const int e = peek();
      ++at_;
      char32_t code;
      switch (e) {
        case '"':
          code = '"';
          break;
        case '\\':
          code = '\\';
          break;
        case '/':
          code = '/';
          break;
        case 'b':
          code = '\b';
          break;
        case 'f':
          code = '\f';
          break;
        case 'n':
          code = '\n';
          break;
        case 'r':
          code = '\r';
          break;
        case 't':
          code = '\t';
          break;
        case 'u':
          code = readEscapedCodePoint();
          break;
        default:
          --at_;
          fail();
      }
      if (out) appendUtf8(*out, code);
    }
  }

  unsigned readHex4() {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const int c = peek();
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        fail();
      value = value * 16 + digit;
      ++at_;
    }
    return value;
  }

  // After "\u": one code point; a surrogate must come as a high-low pair.
  char32_t readEscapedCodePoint() {
    const unsigned first = readHex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail();
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (peek() != '\\') fail();
    ++at_;
    if (peek() != 'u') fail();
    ++at_;
    const unsigned second = readHex4();
    if (second < 0xDC00 || second > 0xDFFF) fail();
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  template <typename Out>
  static void appendUtf8(Out& out, char32_t c) {
    if (c < 0x80) {
      put(out, static_cast<char>(c));
    } else if (c < 0x800) {
      put(out, static_cast<char>(0xC0 | (c >> 6)));
      put(out, static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      put(out, static_cast<char>(0xE0 | (c >> 12)));
      put(out, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(out, static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(out, static_cast<char>(0xF0 | (c >> 18)));
      put(out, static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      put(out, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(out, static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

KeyFileEntries readKeyFileText(std::string_view plain) {
  if (!isStrictUtf8(plain)) {
    throw KeyFileTextError("Failed to decrypt data: Invalid UTF-8 data.", "Invalid UTF-8 data.");
  }
  bool isObject = false;
  KeyFileEntries entries;
  try {
    entries = KeyFileReader(plain).read(isObject);
  } catch (const SyntaxError& e) {
    // Only the position goes into the log and the error, never the text around it: it may be a
    // stored key.
    const std::string reason = "Syntax error at byte " + std::to_string(e.byte) + ".";
    throw KeyFileTextError("Failed to parse JSON: " + reason, reason);
  } catch (const NumberOutOfRange&) {
    const std::string reason = "A number is out of range.";
    throw KeyFileTextError("Failed to parse JSON: " + reason, reason);
  }
  if (!isObject) {
    throw KeyFileTextError("Failed to parse JSON: Not an object.", kNotAnObject);
  }
  return entries;
}

}  // namespace quelmor::storage
