// The protected key file over the real Data Protection API.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/windows/dpapi_protection.h"
#include "storage/protected_key_file.h"
#include "win_test_support.h"

namespace quelmor::storage {
namespace {

// Runs the key file against real DPAPI blobs in a temporary folder, from first write to unreadable
// content and failing writes. Tests place a file on disk, read or write through a
// ProtectedKeyFile, then inspect the disk and the collected debug lines. The fixture and the key
// file share one protector, so a test can build a valid blob around bad plaintext or decode what
// was written.
class KeyFileWinTest : public ::testing::Test {
 protected:
  // The logger captures this, so the returned object must not outlive the fixture.
  ProtectedKeyFile keyFile() {
    return ProtectedKeyFile(file, dpapi,
                            [this](const std::string& line) { debug.push_back(line); });
  }
  // Protects the text properly, so a later failure comes from the plaintext and not from DPAPI.
  void writeProtected(const std::string& plaintext) {
    std::filesystem::create_directories(file.parent_path());
    wintest::writeAll(file, dpapi->protect(plaintext));
  }

  wintest::TempFolder folder;
  // Built from folder, so it must be declared after it. Neither of the two parent folders exists
  // at the start, which the first test relies on.
  std::filesystem::path file = folder / L"Norvane" / L"quelmor" / ProtectedKeyFile::kFileName;
  std::shared_ptr<platform::DpapiDataProtection> dpapi =
      std::make_shared<platform::DpapiDataProtection>([](const std::string&) {});
  std::vector<std::string> debug;
};

TEST_F(KeyFileWinTest, NoFileMeansNoEntryThenWriteCreatesFoldersAndFile) {
  auto keys = keyFile();
  EXPECT_EQ(keys.read("key"), std::nullopt);
  // A read that finds nothing must not create folders either; only the write does.
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  keys.write("key", "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=");
  EXPECT_EQ(keys.read("key"), "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=");
  // The whole file is the DPAPI blob of the compact JSON object.
  EXPECT_EQ(dpapi->unprotect(wintest::readAll(file)),
            R"({"key":"NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs="})");
  EXPECT_TRUE(debug.empty());
}

TEST_F(KeyFileWinTest, NonStringMembersAreIgnoredAndDroppedByTheNextWrite) {
  writeProtected(R"({"key":"abc","count":5})");
  auto keys = keyFile();
  EXPECT_EQ(keys.read("key"), "abc");
  // The write stores the string members it kept plus the new value, so count disappears from the
  // file.
  keys.write("key", "def");
  EXPECT_EQ(dpapi->unprotect(wintest::readAll(file)), R"({"key":"def"})");
}

TEST_F(KeyFileWinTest, ArrayIsMovedAsideOnTheFirstRead) {
  writeProtected(R"(["key","abc"])");
  // Taken before the read, because the read moves the file; the kept copy must match it byte for
  // byte.
  const std::string blob = wintest::readAll(file);
  auto keys = keyFile();
  try {
    keys.read("key");
    FAIL() << "read should fail";
  } catch (const CorruptKeyFileError& e) {
    EXPECT_STREQ(e.what(), "JSON is not an object.");
    EXPECT_EQ(e.keptAs().parent_path(), file.parent_path());
    // rfind from position 0 tests for a prefix, as the rest of the name is not fixed here.
    EXPECT_EQ(e.keptAs().filename().wstring().rfind(L"protected_store.dat.unreadable-", 0), 0u);
    EXPECT_EQ(wintest::readAll(e.keptAs()), blob);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].rfind("Failed to parse JSON: Not an object. Delete corrupt file: ", 0), 0u);
  // The corrupt file is out of the way, so the same object now reports no entry instead of
  // throwing again.
  EXPECT_EQ(keys.read("key"), std::nullopt);
}

TEST_F(KeyFileWinTest, BlobThatCannotBeUnprotectedIsMovedAside) {
  std::filesystem::create_directories(file.parent_path());
  wintest::writeAll(file, "copied from another user");
  auto keys = keyFile();
  try {
    keys.read("key");
    FAIL() << "read should fail";
  } catch (const CorruptKeyFileError& e) {
    EXPECT_EQ(wintest::readAll(e.keptAs()), "copied from another user");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].rfind("Failed to decrypt data: Failure on CryptUnprotectData()", 0), 0u)
      << debug[0];
  EXPECT_NE(debug[0].find(" Delete corrupt file: "), std::string::npos);
}

TEST_F(KeyFileWinTest, MalformedUtf8PlaintextIsMovedAside) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. DPAPI unprotects this
  // blob without error, yet the log line has the same prefix as a decryption failure.
  writeProtected("{\"key\":\"\xC3\x28\"}");
  EXPECT_THROW(keyFile().read("key"), CorruptKeyFileError);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].rfind("Failed to decrypt data: ", 0), 0u);
}

TEST_F(KeyFileWinTest, FailingWriteIsRetriedABoundedNumberOfTimes) {
  std::filesystem::create_directories(file.parent_path().parent_path());
  // A plain file takes the name of the needed folder, so each attempt fails. With the limit of 2
  // that leaves two debug lines, then the exception.
  wintest::writeAll(file.parent_path(), "a file where the folder should be");
  ProtectedKeyFile keys(
      file, dpapi, [this](const std::string& line) { debug.push_back(line); }, 2);
  EXPECT_THROW(keys.write("key", "abc"), KeyFileWriteError);
  EXPECT_EQ(debug.size(), 2u);
}

}  // namespace
}  // namespace quelmor::storage
