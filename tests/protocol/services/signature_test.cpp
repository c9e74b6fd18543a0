/*
 * Checks the text a key/value map is turned into for signing, the hash made from it, and the
 * response check that relies on that hash. Pairs are written as key=value, joined by & in key
 * order. Stored vectors cover text and hash together, and the hand-written cases cover order and
 * special characters.
 */
#include <gtest/gtest.h>

#include "protocol/model/api_response.h"
#include "protocol/services/hashing.h"
#include "vectors.h"

namespace quelmor {
namespace {

TEST(Hashing, ReproducesSignatureVectors) {
  auto vectors = test::readVectorJson("signature.json");
  // With an empty case list the loop below would pass without checking anything.
  ASSERT_FALSE(vectors["cases"].empty());
  for (const auto& c : vectors["cases"]) {
    TextMap map;
    for (const auto& pair : c["pairs"])
      map[pair[0].get<std::string>()] = pair[1].get<std::string>();
    EXPECT_EQ(Hashing::signedText(map).view(), c["signed_text"].get<std::string>());
    EXPECT_EQ(Hashing::createSignature(map), c["hash"].get<std::string>());
  }
}

TEST(Hashing, SortsByUtf16CodeUnitsNotBytes) {
  // U+FF21 (one UTF-16 unit, 0xFF21) sorts after U+1F600 (surrogates 0xD83D...) in UTF-16,
  // though its UTF-8 bytes sort before the emoji's.
  TextMap map;
  map["\xEF\xBC\xA1"] = "fullwidth";
  map["\xF0\x9F\x98\x80"] = "emoji";
  EXPECT_EQ(Hashing::signedText(map).view(), "\xF0\x9F\x98\x80=emoji&\xEF\xBC\xA1=fullwidth");
}

TEST(Hashing, SignedTextRules) {
  struct Case {
    TextMap map;
    std::string text;
  };
  // Capitals sort before small letters (B is 0x42, b is 0x62), a key sorts before a longer key
  // that starts with it, and & or = inside a value is not escaped.
  const Case cases[] = {
      {{{"b", "1"}, {"B", "2"}}, "B=2&b=1"},
      {{{"Key", "k"}, {"MilliSecondSinceEpoch", "m"}, {"Hash", "h"}},
       "Hash=h&Key=k&MilliSecondSinceEpoch=m"},
      {{{"Ab", "x"}, {"A", "y"}}, "A=y&Ab=x"},
      {{{"v", "a&b=c"}}, "v=a&b=c"},
      {{{"empty", ""}}, "empty="},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Hashing::signedText(c.map).view(), c.text);
  EXPECT_EQ(Hashing::sha256Hash(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ApiResponseSignature, StatusCodeKeyIsLowerCase) {
  ApiResponse r;
  r.statusCode = 200;
  r.body = "OK";
  TextMap map{{"statusCode", "200"}, {"Body", "OK"}, {"Key", "k"}};
  // The hash is built here by hand, so signatureValid() accepts it only if it signs the same three
  // pairs itself.
  r.hash = Hashing::createSignature(map);
  EXPECT_TRUE(r.signatureValid("k"));
  // The signed text differs from the one above in a single letter, StatusCode=200 for
  // statusCode=200, and that is enough for rejection.
  TextMap upper{{"StatusCode", "200"}, {"Body", "OK"}, {"Key", "k"}};
  r.hash = Hashing::createSignature(upper);
  EXPECT_FALSE(r.signatureValid("k"));
}

}  // namespace
}  // namespace quelmor
