// The protected key file: load and write rules, unreadable files moved aside (never deleted) with
// their debug lines, and the bounded retry of a failing write.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"
#include "storage/protected_key_file.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

using storage::CorruptKeyFileError;
using storage::ProtectedKeyFile;

// Runs ProtectedKeyFile against real files in a temporary folder, from an absent file through
// corrupt contents to failing reads and writes. The fixture's helpers choose the protection: a
// visible one that leaves the plaintext readable after "P:", or AES-GCM under a master key per
// user. Key files built in one test share the same path and push their log lines into the same
// vector, so a test can write through one object, read through another and then count the lines.
// Where exact bytes matter, test::writeBytes and test::fileBytes plant or inspect them without
// going through the class.
class KeyFileTest : public ::testing::Test {
 protected:
  // The log callback captures the fixture, so the returned key file must not outlive the test that
  // asked for it.
  ProtectedKeyFile keyFile(std::shared_ptr<platform::DataProtection> protection) {
    return ProtectedKeyFile(file, std::move(protection),
                            [this](const std::string& line) { debug.push_back(line); });
  }
  ProtectedKeyFile visibleKeyFile() { return keyFile(std::make_shared<test::VisibleProtection>()); }
  // The user is only a master key path: "alice" gives master-alice in the temporary folder. Two
  // calls with the same name share that path, so the second can unprotect what the first wrote.
  std::shared_ptr<platform::DataProtection> userProtection(const std::string& user) {
    return std::make_shared<platform::AesGcmDataProtection>(
        std::make_shared<platform::MasterKeyFile>(folder / ("master-" + user)));
  }

  test::TempFolder folder;
  // Must stay declared after folder, whose path it is built from. The folders above the file do
  // not exist at first, so tests that plant contents create them.
  std::filesystem::path file = folder / "Norvane" / "quelmor" / ProtectedKeyFile::kFileName;
  std::vector<std::string> debug;
};

TEST_F(KeyFileTest, MissingFileIsAnEmptyTableAndWriteCreatesFoldersAndFile) {
  auto keys = keyFile(userProtection("alice"));
  EXPECT_EQ(keys.read("key"), std::nullopt);
  // Reading must leave no trace on disk; only the write below may create the folders.
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  keys.write("key", "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(keys.read("key"), "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=");
  // The file is the protected blob only: the key text does not appear in it.
  EXPECT_EQ(test::fileBytes(file).find("NpJ75h9B"), std::string::npos);
  EXPECT_TRUE(debug.empty());
}

TEST_F(KeyFileTest, PlaintextIsCompactJsonInInsertionOrder) {
  auto keys = visibleKeyFile();
  keys.write("key", "first");
  keys.write("other", "x");
  keys.write("key", "second");  // an existing member keeps its place
  EXPECT_EQ(test::fileBytes(file), R"(P:{"key":"second","other":"x"})");
}

TEST_F(KeyFileTest, OnlyStringMembersAreKeptAndAWriteDropsTheOthers) {
  std::filesystem::create_directories(file.parent_path());
  test::writeBytes(file, R"(P:{"n":5,"key":"abc","list":[1],"obj":{"a":"b"},"nul":null})");
  auto keys = visibleKeyFile();
  auto table = keys.load();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].first, "key");
  EXPECT_EQ(table[0].second.view(), "abc");
  EXPECT_EQ(keys.read("n"), std::nullopt);
  keys.write("key", "def");
  // A write starts from the loaded table and replaces the whole file, so members that loading
  // skipped are gone for good, not merely hidden.
  EXPECT_EQ(test::fileBytes(file), R"(P:{"key":"def"})");
}

TEST_F(KeyFileTest, RepeatedMemberKeepsItsLastValue) {
  std::filesystem::create_directories(file.parent_path());
  test::writeBytes(file, R"(P:{"key":"one","x":"y","key":"two"})");
  EXPECT_EQ(visibleKeyFile().read("key"), "two");
}

// Every file kept aside so far, in name order.
std::vector<std::filesystem::path> keptBeside(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> kept;
  const std::string prefix = file.filename().string() + ".unreadable-";
  // The iteration order of a directory is unspecified, hence the sort below. The parent folder
  // must exist, or the iterator throws.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) kept.push_back(entry.path());
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST_F(KeyFileTest, UnreadableFilesAreMovedAsideWithTheirDebugLine) {
  // An empty error means the message is not compared, only the log prefix. Byte positions count
  // from 1 in the plaintext after "P:", so in {key:abc} the bare k is byte 2, and an empty
  // plaintext fails at byte 1. The last two cases hold an overlong sequence and an encoded
  // surrogate; both are invalid UTF-8 and are logged as decryption failures, not as JSON ones.
  struct Case {
    std::string name, content, error, debugPrefix;
  } cases[] = {
      {"array", "P:[\"key\",\"abc\"]", "JSON is not an object.",
       "Failed to parse JSON: Not an object. Delete corrupt file: "},
      {"text", "P:\"key\"", "JSON is not an object.",
       "Failed to parse JSON: Not an object. Delete corrupt file: "},
      {"not json", "P:{key:abc}", "Syntax error at byte 2.", "Failed to parse JSON: "},
      {"empty plaintext", "P:", "Syntax error at byte 1.", "Failed to parse JSON: "},
      // The JSON parser reports a number beyond double range apart from its syntax errors.
      {"number out of range", "P:{\"key\":\"abc\",\"n\":1e999}", "A number is out of range.",
       "Failed to parse JSON: "},
      {"not protected", "garbage", "Failure on unprotect", "Failed to decrypt data: "},
      {"malformed UTF-8", "P:{\"key\":\"\xC0\xAF\"}", "", "Failed to decrypt data: "},
      {"surrogate in UTF-8", "P:{\"key\":\"\xED\xA0\x80\"}", "", "Failed to decrypt data: "},
  };
  std::set<std::filesystem::path> keptBefore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    debug.clear();
    std::filesystem::create_directories(file.parent_path());
    test::writeBytes(file, c.content);
    auto keys = visibleKeyFile();
    std::filesystem::path keptAs;
    try {
      keys.read("key");
      ADD_FAILURE() << "read should fail";
    } catch (const CorruptKeyFileError& e) {
      if (!c.error.empty()) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
      EXPECT_EQ(e.file(), file);
      keptAs = e.keptAs();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // Kept beside it under a new name (all cases run within a second or two: the earlier kept
    // files are never overwritten).
    const auto kept = keptBeside(file);
    // Exactly one file more than before: the third case starts with two kept files and must end
    // with three. A reused name would leave the count unchanged.
    ASSERT_EQ(kept.size(), keptBefore.size() + 1);
    EXPECT_EQ(keptBefore.count(keptAs), 0u);
    EXPECT_EQ(test::fileBytes(keptAs), c.content);
    keptBefore.insert(keptAs);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].rfind(c.debugPrefix, 0), 0u) << debug[0];
    // Searched anywhere in the line because the text before it varies with the fault. Where the
    // expected prefix already ends in "Delete corrupt file: ", the two matches overlap.
    EXPECT_NE(debug[0].find(" Delete corrupt file: " + file.string() +
                            " (not deleted: moved aside to " + keptAs.string() + ")"),
              std::string::npos)
        << debug[0];
    // The next read finds no file and no entry.
    EXPECT_EQ(keys.read("key"), std::nullopt);
  }
}

TEST_F(KeyFileTest, BrokenJsonNeverQuotesTheStoredTextInTheLogOrTheError) {
  std::filesystem::create_directories(file.parent_path());
  test::writeBytes(file, R"(P:{"key":"s3cretKeyMaterial)");  // cut off inside the value
  try {
    visibleKeyFile().read("key");
    ADD_FAILURE() << "read should fail";
  } catch (const CorruptKeyFileError& e) {
    // Parse errors of the nlohmann library quote the last token read, which here would be the key
    // material, so that text must not be passed on as it is.
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
  }
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].find("s3cret"), std::string::npos) << debug[0];
}

TEST_F(KeyFileTest, FileOfAnotherUserCannotBeUnprotectedAndIsMovedAside) {
  keyFile(userProtection("alice")).write("key", "secret");
  const std::string blob = test::fileBytes(file);
  auto bob = keyFile(userProtection("bob"));
  EXPECT_THROW(bob.read("key"), CorruptKeyFileError);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(keptBeside(file).size(), 1u);
  // The move must keep the bytes exactly: the file is unreadable for bob but intact, and alice's
  // key still opens it.
  EXPECT_EQ(test::fileBytes(keptBeside(file)[0]), blob);
  // Alice can still read the kept file once it is back in place.
  std::filesystem::rename(keptBeside(file)[0], file);
  EXPECT_EQ(keyFile(userProtection("alice")).read("key"), "secret");
  // The single line comes from bob's failed read; alice's write and her later read log nothing.
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].rfind("Failed to decrypt data: Failure on unprotecting data", 0), 0u)
      << debug[0];
}

TEST_F(KeyFileTest, FailingWriteIsRetriedABoundedNumberOfTimes) {
  // A file where the folder must be: creating the key file fails every time.
  std::filesystem::create_directories(file.parent_path().parent_path());
  // A regular file now stands at the path of the key file's folder, so nothing can be created
  // beneath it, however often the write is tried.
  test::writeBytes(file.parent_path(), "not a folder");
  // The last argument is the bound on attempts: with 3, the write logs three lines, one for each
  // failed attempt, and then throws.
  ProtectedKeyFile keys(
      file, std::make_shared<test::VisibleProtection>(),
      [this](const std::string& line) { debug.push_back(line); }, 3);
  EXPECT_THROW(keys.write("key", "abc"), storage::KeyFileWriteError);
  ASSERT_EQ(debug.size(), 3u);
  for (const auto& line : debug) {
    EXPECT_EQ(line.rfind("Reading file has been deleted by another process. ", 0), 0u) << line;
  }
}

TEST_F(KeyFileTest, FileThatExistsButCannotBeReadFailsAndStays) {
  std::filesystem::create_directories(file);  // a folder where the file should be: reads fail
  auto keys = visibleKeyFile();
  EXPECT_THROW(keys.read("key"), storage::KeyFileReadError);
  // A write needs the existing table first, so a failed read stops it too. Going on with an empty
  // table would lose the entries that could not be read.
  EXPECT_THROW(keys.write("key", "new"), storage::KeyFileReadError);
  // A failed read says nothing about the contents, so unlike a corrupt file this one is not moved
  // aside.
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_TRUE(debug.empty());
}

TEST_F(KeyFileTest, ProtectionFailureOnWriteLeavesTheFileAlone) {
  class Refusing : public test::VisibleProtection {
   public:
    // Only protect is overridden. Unprotecting still works, so the old table loads and the failure
    // comes when the new one is about to be stored.
    std::string protect(std::string_view) override {
      throw platform::DataProtectionError("Failure on protect", 5);
    }
  };
  std::filesystem::create_directories(file.parent_path());
  test::writeBytes(file, R"(P:{"key":"old"})");
  auto keys = keyFile(std::make_shared<Refusing>());
  EXPECT_THROW(keys.write("key", "new"), platform::DataProtectionError);
  // Protection has to finish before the file is touched; opening it for writing first would have
  // destroyed the old entry.
  EXPECT_EQ(test::fileBytes(file), R"(P:{"key":"old"})");
}

}  // namespace
}  // namespace quelmor
