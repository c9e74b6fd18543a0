// Secrets that pass through the key file's reader and the PIN fields' text leave no unwiped copy
// in freed heap memory (every block freed while the secret is handled is searched for it), and
// the two new paths read and convert correctly, malformed input included.

#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "base/secure_buffer.h"
#include "freed_block_scan.h"
#include "shell/services/secret_text.h"
#include "storage/key_file_text.h"

namespace quelmor {
namespace {

using test::FreedBlockScan;

// A store key as the key file holds it, and the part of it the scan looks for: any copy of the
// key that a parser makes holds at least this much of it.
constexpr std::string_view kStoreKey = "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=";
constexpr std::string_view kKeyPart = "Fx5636F_YOh0";
constexpr std::string_view kPin = "493817";

#define REQUIRE_SCAN() \
  if (!test::freedBlockScanAvailable()) GTEST_SKIP() << "the sanitizer's allocator owns free()"

TEST(FreedSecrets, TheScanSeesTheCopyThatQStringToStdStringLeaves) {
  REQUIRE_SCAN();
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  FreedBlockScan scan(kPin);
  { SecureBuffer copied(pin.toStdString()); }  // its UTF-8 QByteArray is freed as it was
  EXPECT_GE(scan.hits(), 1) << "the scan must see a copy that is known to be left behind";
}

TEST(FreedSecrets, APinTakenFromItsTextLeavesNoCopy) {
  REQUIRE_SCAN();
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  FreedBlockScan scan(kPin);
  {
    SecureBuffer taken = secretFromText(pin);
    EXPECT_EQ(taken.view(), kPin);
    // A long text is converted on the heap: that block is wiped too.
    SecureBuffer longer = secretFromText(pin.repeated(20));
    EXPECT_EQ(longer.size(), kPin.size() * 20);
  }
  EXPECT_EQ(scan.hits(), 0);
}

TEST(FreedSecrets, TheKeyFileReaderLeavesNoCopyOfTheKey) {
  REQUIRE_SCAN();
  const std::string kKey(kStoreKey);
  // Read well, read with other members around it, and refused in several ways after the key.
  const std::string texts[] = {
      R"({"key":")" + kKey + R"("})",
      R"({"n":[1,{"a":null}],"key":")" + kKey + R"(","other":"x\u00e4"})",
      R"({"key":")" + kKey + R"(","key":")" + kKey + R"(x"})",
      R"({"key":")" + kKey,                      // cut off inside the value
      R"({"key":")" + kKey + R"(",})",           // a trailing comma
      R"({"key":")" + kKey + R"(","n":1e999})",  // a number out of range
      R"({"key":")" + kKey + "\x01\"}",          // a control character
      R"([")" + kKey + R"("])",                  // not an object
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const SecureBuffer plain = SecureBuffer::copyOf(text);
    FreedBlockScan scan(kKeyPart);
    try {
      storage::KeyFileEntries entries = storage::readKeyFileText(plain.view());
      EXPECT_FALSE(entries.empty());
    } catch (const storage::KeyFileTextError& e) {
      EXPECT_EQ(std::string(e.what()).find(kKeyPart), std::string::npos);
    }
    EXPECT_EQ(scan.hits(), 0);
  }
}

TEST(SecretText, Utf16IsWrittenAsUtf8) {
  struct Case {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"493817", "493817"},
      {u"\u00e4\u20ac", "\xC3\xA4\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::u16string(1, u'\xD83D') + u"1",
       "\xEF\xBF\xBD"
       "1"},                                                   // a lone high surrogate
      {u"1" + std::u16string(1, u'\xDE00'), "1\xEF\xBF\xBD"},  // a lone low surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecureBuffer::fromUtf16(c.text).view(), c.utf8);
    EXPECT_EQ(secretFromText(QString::fromStdU16String(c.text)).view(), c.utf8);
  }
}

}  // namespace
}  // namespace quelmor
