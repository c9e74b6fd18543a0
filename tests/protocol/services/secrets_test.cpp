/*
 * Checks how a text is cut at runs of three dashes into numbered sections, and how asset files are
 * read and cached. The splitter is compared with stored vectors first, then with short texts that
 * pin down whitespace, adjacent separators and an index past the end. The loader test writes its
 * own file below the temporary directory and points a local loader at it, so it depends on no
 * installed asset.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/crypto_bytes.h"
#include "protocol/config/asset_loader.h"
#include "protocol/services/shared_secrets.h"
#include "vectors.h"

namespace quelmor {
namespace {

TEST(SharedSecrets, SplitsTheVectorAssetIntoItsSections) {
  auto expected = test::readVectorJson("info_sections.json");
  auto secrets = SharedSecrets::fromText(test::readVectorFile("info.txt"));
  // A wrong count ends the test here, before section() is asked for an index it would answer with
  // an exception.
  ASSERT_EQ(secrets.count(), expected["sections"].size());
  for (const auto& s : expected["sections"]) {
    std::size_t index = s["index"].get<std::size_t>();
    EXPECT_EQ(toHexLower(secrets.section(index)), s["utf8_hex"].get<std::string>()) << index;
  }
}

TEST(SharedSecrets, KeepsLineBreaksAndSpacesNextToSeparators) {
  // Four separators give five sections: "gen\n", " sig ", "\r\nkey", "seed" and "aad\n". Nothing
  // is trimmed, so a separator needs no line of its own.
  auto secrets = SharedSecrets::fromText("gen\n--- sig ---\r\nkey---seed---aad\n");
  ASSERT_EQ(secrets.count(), 5u);
  EXPECT_EQ(secrets.section(0), "gen\n");
  EXPECT_EQ(secrets.section(1), " sig ");
  EXPECT_EQ(secrets.section(2), "\r\nkey");
  EXPECT_EQ(secrets.section(4), "aad\n");
}

TEST(SharedSecrets, EdgeSplits) {
  EXPECT_EQ(SharedSecrets::fromText("").count(), 1u);
  EXPECT_EQ(SharedSecrets::fromText("no separator").section(0), "no separator");
  // Six dashes are two separators with nothing between them, which still counts as a section: "a",
  // "", "b".
  auto adjacent = SharedSecrets::fromText("a------b");
  ASSERT_EQ(adjacent.count(), 3u);
  EXPECT_EQ(adjacent.section(1), "");
  // Four dashes: the separator is taken left to right, the fourth dash starts the next section.
  EXPECT_EQ(SharedSecrets::fromText("a----b").section(1), "-b");
}

TEST(SharedSecrets, MissingSectionIsARangeErrorNamingIt) {
  // The valid indexes are 0 and 1, so 2 is the first one past the end.
  auto secrets = SharedSecrets::fromText("only---two");
  try {
    secrets.section(2);
    FAIL() << "expected a range error";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("section 2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("payload key"), std::string::npos) << e.what();
  }
}

TEST(AssetLoader, CachesTextPerKeyButRereadsBytes) {
  auto dir = std::filesystem::temp_directory_path() / "quelmor-asset-loader-test";
  std::filesystem::create_directories(dir / "assets");
  auto file = dir / "assets" / "info.txt";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(file, std::ios::binary) << "first";
  AssetLoader loader;
  loader.setRoot(dir);
  EXPECT_EQ(loader.loadString("assets/info.txt"), "first");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "second";
  EXPECT_EQ(loader.loadString("assets/info.txt"), "first");  // served from the cache
  EXPECT_EQ(loader.loadBytes("assets/info.txt"), "second");  // raw bytes are not cached
  EXPECT_THROW(loader.loadString("assets/missing.txt"), AssetError);
  EXPECT_THROW(loader.loadString("../outside"), AssetError);
  // The checks above use EXPECT, not ASSERT, so a failed comparison still reaches this clean-up.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelmor
