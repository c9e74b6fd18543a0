// The box files of the known-answer vectors: what opening each one yields, and byte-exact frames.

#include <gtest/gtest.h>

#include <sstream>

#include "base/crypto_bytes.h"
#include "storage/box.h"
#include "storage_test_support.h"
#include "vectors.h"

namespace quelmor {
namespace {

using storage::Box;
using storage::BoxCipher;

// The vector file is read again on every call. Each test keeps the result in a local before
// looping over a part of it, since the loop holds only a reference into the document and would
// outlive a temporary.
nlohmann::ordered_json boxVectors() { return test::readVectorJson("box/box.json"); }

BoxCipher vectorCipher() { return BoxCipher(test::hexBytes(boxVectors()["key_hex"])); }

// Returns a copy, so the result stays valid whatever the box does next. An absent key or a value
// of another kind ends the test with an exception.
User userAt(Box& box, std::uint32_t key) {
  auto* value = box.get(storage::BoxKey(key));
  if (!value) throw std::runtime_error("no value at key " + std::to_string(key));
  return *std::get<storage::CustomObject>(*value).as<User>();
}

TEST(BoxVectors, KeyChecksumsAndStoreKeyTexts) {
  auto v = boxVectors();
  EXPECT_EQ(BoxCipher(test::hexBytes(v["key_hex"])).keyChecksum(),
            v["key_checksum"].get<std::uint32_t>());
  EXPECT_EQ(BoxCipher(test::hexBytes(v["other_key_hex"])).keyChecksum(),
            v["other_key_checksum"].get<std::uint32_t>());
  // The digest is taken over the decoded key bytes, not over their hex text.
  EXPECT_EQ(toHexLower(sha256(toText(test::hexBytes(v["key_hex"])))), v["key_sha256_hex"]);
  for (const auto& c : v["store_key_text"]) {
    auto key = test::hexBytes(c["key_hex"]);
    std::string text = base64UrlEncode(key);
    EXPECT_EQ(text, c["text"].get<std::string>());
    // 32 bytes encode to 44 characters: ten groups of three bytes give 40, and the last two bytes
    // give three more and one '=' of padding.
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(base64UrlDecode(text), key);
  }
}

TEST(BoxVectors, CipherRefusesKeysThatAreNot32Bytes) {
  // 31 and 33 sit right beside the accepted size, so a check that only sets a lower or an upper
  // bound fails here.
  for (std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
    try {
      BoxCipher cipher(std::vector<std::uint8_t>(size, 7));
      // Reached only when the constructor accepts the size; the loop then goes on to the other
      // sizes.
      ADD_FAILURE() << size;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "The encryption key has to be a 32 byte (256 bit) array.");
    }
  }
}

TEST(BoxVectors, OpeningEachFileYieldsTheExpectedRecordsAndLength) {
  auto v = boxVectors();
  auto adapters = test::recordAdapters();
  for (const auto& f : v["files"]) {
    std::string name = f["file"];
    SCOPED_TRACE(name);
    std::string original = test::readVectorFile("box/" + name);
    ASSERT_EQ(original.size(), f["size"].get<std::size_t>());
    test::TempFolder folder;
    auto files = Box::filesFor(folder.path(), "User");
    // The bytes must be in place before the open, which would otherwise find no data file to read.
    test::writeBytes(files.data, original);

    std::ostringstream messages;
    storage::StreamBoxReporter reporter{messages};
    const auto& open = f["open"];
    // For a file that must be refused, the vectors give no records to compare, so the rest of the
    // loop body is skipped.
    if (open.contains("error")) {
      EXPECT_THROW(Box::open("User", folder.path(), vectorCipher(), adapters, reporter),
                   storage::FormatError);
      continue;
    }
    auto box = Box::open("User", folder.path(), vectorCipher(), adapters, reporter);

    std::vector<storage::BoxKey> expectedKeys;
    for (const auto& record : open["records"]) {
      auto key = record[0].get<std::uint32_t>();
      expectedKeys.emplace_back(key);
      EXPECT_EQ(userAt(*box, key), test::userFromJson(record[1]));
    }
    // Compared as a sequence: the order of the keys counts as well as their set.
    EXPECT_EQ(box->keys(), expectedKeys);
    EXPECT_EQ(box->supersededCount(), open["superseded"].get<std::size_t>());
    EXPECT_EQ(box->autoKey(), open["auto_key"].get<std::int64_t>());
    auto length = open["length_after_open"].get<std::uint64_t>();
    // The write offset, the size on disk and the remaining bytes must agree: opening may cut the
    // tail off but must leave the bytes before the cut as they were.
    EXPECT_EQ(box->writeOffset(), length);
    EXPECT_EQ(std::filesystem::file_size(files.data), length);
    EXPECT_EQ(test::fileBytes(files.data), original.substr(0, length));
    std::string firstLine = messages.str().substr(0, messages.str().find('\n'));
    // An empty original is left out because there is nothing to keep aside.
    if (open["recovered"].get<bool>() && open["records"].empty() && !original.empty()) {
      // Not one frame opens under the key: the file is kept aside whole, and the box starts in a
      // new, empty file instead of the emptied one.
      EXPECT_EQ(firstLine.rfind("The store key opens no frame of the box file", 0), 0u)
          << firstLine;
      const auto kept = files.data.string() + ".unreadable-";
      int keptFiles = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // rfind with position 0 matches only at the start, so this passes over each path without
        // the prefix, such as the new data file.
        if (entry.path().string().rfind(kept, 0) != 0) continue;
        ++keptFiles;
        EXPECT_EQ(test::fileBytes(entry.path()), original);
      }
      EXPECT_EQ(keptFiles, 1);
    } else {
      EXPECT_EQ(firstLine, open["recovered"].get<bool>() ? "Recovering corrupted box." : "");
    }
  }
}

TEST(BoxVectors, ScanningWithoutOpeningFindsTheSameCutWithoutTouchingTheFile) {
  auto v = boxVectors();
  auto adapters = test::recordAdapters();
  for (const auto& f : v["files"]) {
    SCOPED_TRACE(f["file"].get<std::string>());
    std::string bytes = test::readVectorFile("box/" + f["file"].get<std::string>());
    auto scan = storage::scanFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), vectorCipher(), *adapters);
    EXPECT_EQ(scan.goodBytes, f["open"]["length_after_open"].get<std::uint64_t>());
    EXPECT_EQ(scan.recovered, f["open"]["recovered"].get<bool>());
  }
}

TEST(BoxVectors, EveryGoodFrameIsReproducedByteExactFromItsValueAndVector) {
  auto v = boxVectors();
  auto adapters = test::recordAdapters();
  auto cipher = vectorCipher();
  // Counts the frames really compared. Frames that do not open are skipped below, so without the
  // final minimum the test could pass having checked nothing.
  int reproduced = 0;
  for (const auto& f : v["files"]) {
    if (!f.contains("frames")) continue;
    std::string bytes = test::readVectorFile("box/" + f["file"].get<std::string>());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (const auto& listed : f["frames"]) {
      SCOPED_TRACE(f["file"].get<std::string>() + " @" +
                   std::to_string(listed["offset"].get<int>()));
      auto offset = listed["offset"].get<std::uint64_t>();
      auto frame = storage::readFrame(data, bytes.size(), offset, cipher, *adapters);
      if (!frame) continue;  // the damaged frame of a recovery case
      EXPECT_EQ(frame->length, listed["length"].get<std::uint32_t>());
      EXPECT_EQ(frame->key, storage::BoxKey(listed["key"].get<std::uint32_t>()));
      std::vector<std::uint8_t> encoded;
      // A null vector marks a frame that carries only a key and no value; it is encoded without a
      // vector.
      if (listed["iv_hex"].is_null()) {
        EXPECT_FALSE(frame->value.has_value());
        encoded = storage::encodeFrame(frame->key, nullptr, cipher, *adapters);
      } else {
        ASSERT_TRUE(frame->value.has_value());
        auto ivBytes = test::hexBytes(listed["iv_hex"]);
        std::array<std::uint8_t, 16> iv{};
        std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());
        // Passing the recorded vector makes the encryption repeatable; without it each call draws
        // a new one and the bytes could not match.
        encoded = storage::encodeFrame(frame->key, &*frame->value, cipher, *adapters, &iv);
      }
      EXPECT_EQ(toHexLower(encoded), toHexLower(bytes.substr(offset, frame->length)));
      ++reproduced;
    }
  }
  EXPECT_GE(reproduced, 10);
}

TEST(BoxVectors, SeedFrameAnd32BytePlainValueHaveTheDocumentedLayout) {
  auto adapters = test::recordAdapters();
  auto cipher = vectorCipher();
  auto seedValue = toStoreValue(User::seed());
  auto seed = storage::encodeFrame(std::uint32_t{0}, &seedValue, cipher, *adapters);
  ASSERT_EQ(seed.size(), 61u);
  // 3d is 61, the length of the whole frame including these four little-endian bytes; the five
  // zero bytes after it belong to key 0.
  EXPECT_EQ(toHexLower(std::vector<std::uint8_t>(seed.begin(), seed.begin() + 9)),
            "3d0000000000000000");

  User abc = User::seed();
  abc.serialNumber = "abc";  // a 32-byte plain value: a whole block of padding
  auto value = toStoreValue(abc);
  EXPECT_EQ(storage::encodeValue(value, *adapters).size(), 32u);
  auto frame = storage::encodeFrame(std::uint32_t{0}, &value, cipher, *adapters);
  // 77 is 9 bytes of length and key, 16 of vector, 48 of encrypted value (32 plus a full 16-byte
  // padding block) and 4 more.
  EXPECT_EQ(frame.size(), 77u);

  // Two saves of the same record draw different vectors and so differ everywhere after the key.
  auto again = storage::encodeFrame(std::uint32_t{0}, &value, cipher, *adapters);
  // Bytes 9 to 24 hold the vector.
  EXPECT_NE(std::vector<std::uint8_t>(frame.begin() + 9, frame.begin() + 25),
            std::vector<std::uint8_t>(again.begin() + 9, again.begin() + 25));
  EXPECT_NE(frame, again);
}

}  // namespace
}  // namespace quelmor
