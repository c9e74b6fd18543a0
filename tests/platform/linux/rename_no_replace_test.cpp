// renameWithoutReplacing on Linux: renameat2(RENAME_NOREPLACE), and the link-and-unlink way for a
// file system without it. This program stands in for the C library's renameat2, so that a test can
// make it answer as such a file system does (EINVAL).

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>

#include <cerrno>

#include "platform/file_io.h"
#include "storage_test_support.h"

namespace {
// While true, the renameat2 below fails with EINVAL and never reaches the C library. SetUp copies
// the test parameter into it.
bool renameNoReplaceUnsupported = false;
int renameat2Calls = 0;
}  // namespace

// C linkage and the C library's exact signature let the dynamic linker bind calls to this
// definition ahead of the library's own.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
  // Counted before the switch is read, so a refused call counts too.
  ++renameat2Calls;
  if (renameNoReplaceUnsupported) {
    errno = EINVAL;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  // RTLD_NEXT searches only the objects after this one in the lookup order; a plain lookup by name
  // could find this function again and recurse without end. The static keeps the result, so the
  // lookup runs once.
  static auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(fromDir, from, toDir, to, flags);
}

namespace quelmor::platform {
namespace {

// The parameter chooses the way: false lets renameat2 through, true makes it fail so that the
// fallback has to do the work. Each TEST_P below runs once with either value and must see the same
// results.
class RenameWithoutReplacing : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    renameNoReplaceUnsupported = GetParam();
    renameat2Calls = 0;
  }
  void TearDown() override { renameNoReplaceUnsupported = false; }
  test::TempFolder folder;
};

TEST_P(RenameWithoutReplacing, RenamesToAFreeName) {
  test::writeBytes(folder / "user.box", "frames");
  EXPECT_TRUE(renameWithoutReplacing(folder / "user.box", folder / "user.box.kept"));
  EXPECT_EQ(test::fileBytes(folder / "user.box.kept"), "frames");
  EXPECT_FALSE(std::filesystem::exists(folder / "user.box"));
  EXPECT_EQ(renameat2Calls, 1);
}

TEST_P(RenameWithoutReplacing, NeverReplacesAFileAFolderOrALink) {
  test::writeBytes(folder / "user.box", "frames");
  test::writeBytes(folder / "taken-file", "earlier");
  std::filesystem::create_directory(folder / "taken-folder");
  // The link's target does not exist, so an existence check that follows links would take this
  // name for free.
  std::filesystem::create_symlink(folder / "nowhere", folder / "taken-link");
  for (const char* taken : {"taken-file", "taken-folder", "taken-link"}) {
    SCOPED_TRACE(taken);
    EXPECT_FALSE(renameWithoutReplacing(folder / "user.box", folder / taken));
    // The source must survive each refusal, also because the next round tries to rename it again.
    EXPECT_EQ(test::fileBytes(folder / "user.box"), "frames");
  }
  EXPECT_EQ(test::fileBytes(folder / "taken-file"), "earlier");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken-folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "taken-link"));
}

TEST_P(RenameWithoutReplacing, AMissingFileIsAnError) {
  EXPECT_THROW(renameWithoutReplacing(folder / "user.box", folder / "user.box.kept"), FileError);
  EXPECT_FALSE(std::filesystem::exists(folder / "user.box.kept"));
}

INSTANTIATE_TEST_SUITE_P(Linux, RenameWithoutReplacing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "LinkAndUnlink" : "RenameNoReplace";
                         });

}  // namespace
}  // namespace quelmor::platform
