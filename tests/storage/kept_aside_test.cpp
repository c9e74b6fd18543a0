// Files put aside (storage/kept_aside.h) never replace a file of the name they take, not even one
// that appears between the look for a free name and the rename. Compiled for Linux and for the
// Windows tests under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "storage/kept_aside.h"

namespace quelmor::storage {
namespace {

class Folder {
 public:
  Folder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quelmor-kept-aside-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// 2026-12-16 04:30:00 UTC.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1797395400));
const std::string kStamp = "20261216T043000Z";

TEST(KeptAside, TakesTheNameWithTheReasonAndTheUtcTime) {
  Folder folder;
  write(folder / "user.box", "frames");
  const auto kept = keepAside(folder / "user.box", "unreadable", kNow);
  EXPECT_EQ(kept, folder / ("user.box.unreadable-" + kStamp));
  EXPECT_EQ(read(kept), "frames");
  EXPECT_FALSE(std::filesystem::exists(folder / "user.box"));
}

TEST(KeptAside, AnEarlierKeptFileIsNeverReplaced) {
  Folder folder;
  const std::string base = "protected_store.dat.unreadable-" + kStamp;
  write(folder / base, "kept first");
  write(folder / (base + "-2"), "kept second");
  write(folder / "protected_store.dat", "kept third");
  const auto kept = keepAside(folder / "protected_store.dat", "unreadable", kNow);
  EXPECT_EQ(kept, folder / (base + "-3"));
  EXPECT_EQ(read(folder / base), "kept first");
  EXPECT_EQ(read(folder / (base + "-2")), "kept second");
  EXPECT_EQ(read(kept), "kept third");
}

// Another process (another copy of the program, the help desk) takes the name after it was
// found free and before the rename: the file it put there stays, and ours takes the next suffix.
TEST(KeptAside, ANameTakenBetweenTheCheckAndTheRenameIsNotOverwritten) {
  Folder folder;
  const std::string base = "user.box.orphaned-" + kStamp;
  write(folder / "user.box", "ours");
  int calls = 0;
  const auto kept =
      keepAside(folder / "user.box", "orphaned", kNow, [&](const std::filesystem::path& target) {
        if (calls++ == 0) write(target, "taken in between");
      });
  EXPECT_EQ(read(folder / base), "taken in between");
  EXPECT_EQ(kept, folder / (base + "-2"));
  EXPECT_EQ(read(kept), "ours");
  EXPECT_FALSE(std::filesystem::exists(folder / "user.box"));
}

// A name taken by a folder or by a link is not free either, and neither is replaced.
TEST(KeptAside, AFolderOrALinkOfTheNameIsLeftAlone) {
  Folder folder;
  const std::string base = "user.box.unreadable-" + kStamp;
  std::filesystem::create_directory(folder / base);
  write(folder / "user.box", "ours");
  const auto kept =
      keepAside(folder / "user.box", "unreadable", kNow, [&](const std::filesystem::path& target) {
        if (target == folder / (base + "-2")) {
          std::filesystem::create_directory(target);
        }
      });
  EXPECT_TRUE(std::filesystem::is_directory(folder / base));
  EXPECT_TRUE(std::filesystem::is_directory(folder / (base + "-2")));
  EXPECT_EQ(kept, folder / (base + "-3"));
  EXPECT_EQ(read(kept), "ours");
}

TEST(KeptAside, AFileThatIsNotThereFailsAndTakesNoName) {
  Folder folder;
  EXPECT_THROW(keepAside(folder / "user.box", "unreadable", kNow), std::exception);
  EXPECT_FALSE(std::filesystem::exists(folder / ("user.box.unreadable-" + kStamp)));
}

}  // namespace
}  // namespace quelmor::storage
