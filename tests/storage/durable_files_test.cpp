// What reaches the disk and how files are made: every save is flushed before it returns, the
// compaction's rename is flushed with its folder, files and folders are private whatever the
// umask, and planted symbolic links are refused instead of followed.
//
// fdatasync and fsync are wrapped here (this program's own definitions come before the C
// library's), so the test sees each flush, the file it was for, and how long the file was then.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "storage/box.h"
#include "storage_test_support.h"
#include "vectors.h"

namespace {

struct Flush {
  std::string path;
  bool folder;
  long long size;
};

std::mutex flushesMutex;
std::vector<Flush> flushes;

void record(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  struct stat info {};
  ::fstat(fd, &info);
  std::lock_guard guard(flushesMutex);
  flushes.push_back(Flush{n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "",
                          S_ISDIR(info.st_mode), static_cast<long long>(info.st_size)});
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  record(fd);
  static auto real = next<int (*)(int)>("fdatasync");
  return real(fd);
}

extern "C" int fsync(int fd) {
  record(fd);
  static auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

namespace quelmor {
namespace {

using storage::Box;

std::vector<Flush> takeFlushes() {
  std::lock_guard guard(flushesMutex);
  return std::exchange(flushes, {});
}

class DurableFilesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Box> open() {
    return Box::open("User", folder.path(), cipher, adapters, reporter);
  }
  static User numbered(int n) {
    std::string text = std::to_string(n);
    return User{text, "code-" + text, AppState::active, "brand", "model"};
  }

  test::TempFolder folder;
  storage::BoxCipher cipher{test::hexBytes(test::readVectorJson("box/box.json")["key_hex"])};
  std::shared_ptr<storage::AdapterRegistry> adapters = test::recordAdapters();
  std::ostringstream messages;
  storage::StreamBoxReporter reporter{messages};
  Box::Files files = Box::filesFor(folder.path(), "User");
};

TEST_F(DurableFilesTest, EverySaveIsOnTheDiskBeforeItReturns) {
  auto box = open();
  takeFlushes();
  for (int n = 0; n < 3; ++n) {
    box->put(0u, toStoreValue(numbered(n)));
    auto seen = takeFlushes();
    // The flush covered the whole data file as it stands after this save's frame.
    ASSERT_EQ(seen.size(), 1u) << "save " << n;
    EXPECT_EQ(std::filesystem::path(seen[0].path), std::filesystem::canonical(files.data));
    EXPECT_EQ(seen[0].size, static_cast<long long>(box->writeOffset()));
  }
}

TEST_F(DurableFilesTest, CompactionFlushesTheCopyAndTheFolderAfterItsRename) {
  auto box = open();
  for (int n = 0; n < 61; ++n) box->put(0u, toStoreValue(numbered(n)));
  takeFlushes();
  box->put(0u, toStoreValue(numbered(61)));  // the 62nd frame: 61 superseded, compaction runs
  ASSERT_EQ(box->supersededCount(), 0u);
  auto seen = takeFlushes();
  auto folderPath = std::filesystem::canonical(folder.path());
  auto copyFlushed = std::find_if(seen.begin(), seen.end(), [&](const Flush& f) {
    return std::filesystem::path(f.path) == folderPath / files.compaction.filename();
  });
  auto folderFlushed = std::find_if(seen.begin(), seen.end(), [&](const Flush& f) {
    return f.folder && std::filesystem::path(f.path) == folderPath;
  });
  ASSERT_NE(copyFlushed, seen.end());
  ASSERT_NE(folderFlushed, seen.end());
  EXPECT_LT(copyFlushed, folderFlushed);  // the copy is whole on the disk before it is renamed
  EXPECT_FALSE(std::filesystem::exists(files.compaction));
}

TEST_F(DurableFilesTest, FilesAndFoldersArePrivateWhateverTheUmask) {
  mode_t old = ::umask(0);
  auto home = folder / "Documents" / "nested";
  auto box = Box::open("User", home, cipher, adapters, reporter);
  box->put(0u, toStoreValue(numbered(1)));
  auto written = folder / "support" / "protected_store.dat";
  platform::createPrivateFolders(written.parent_path());
  platform::writeWholeFile(written, "blob");
  ::umask(old);

  auto modeOf = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  Box::Files made = Box::filesFor(home, "User");
  for (const auto& path : {folder / "Documents", home, folder / "support"}) {
    EXPECT_EQ(modeOf(path), 0700u) << path;
  }
  for (const auto& path : {made.data, made.lock, written}) EXPECT_EQ(modeOf(path), 0600u) << path;
  // No temporary of the whole-file write stays behind.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "support")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(DurableFilesTest, PlantedSymbolicLinksAreRefusedAndTheirTargetsLeftAlone) {
  struct Case {
    const char* name;
    std::filesystem::path link;
  } cases[] = {
      {"lock file", files.lock},
      {"data file", files.data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = folder / "victim";
    test::writeBytes(target, "somebody else's file");
    std::filesystem::create_symlink(target, c.link);
    try {
      open();
      ADD_FAILURE() << "the box opened through a symbolic link";
    } catch (const platform::FileError& e) {
      EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::fileBytes(target), "somebody else's file");
    std::filesystem::remove(c.link);
    std::filesystem::remove(files.lock);
  }
  // A planted compaction file link is not written through either.
  auto target = folder / "victim";
  std::filesystem::create_symlink(target, files.compaction);
  EXPECT_THROW(platform::File::open(files.compaction, platform::File::Mode::createTruncate),
               platform::FileError);
  EXPECT_EQ(test::fileBytes(target), "somebody else's file");
}

}  // namespace
}  // namespace quelmor
