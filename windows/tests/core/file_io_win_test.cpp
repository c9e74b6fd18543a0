// Win32 file access and the store lock (LockFileEx), with a path outside the ANSI code page.

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "win_test_support.h"

namespace quelmor::platform {
namespace {

TEST(WindowsFiles, ReadWriteTruncateOnAUnicodePath) {
  wintest::TempFolder folder;
  auto path = folder / L"Dokumente \u00e4\u20ac \u6587\u4ef6.box";
  writeWholeFile(path, std::string("hello\0world", 11));
  EXPECT_EQ(readWholeFile(path), std::string("hello\0world", 11));

  File writer = File::open(path, File::Mode::readWrite);
  File reader = File::open(path, File::Mode::read);
  writer.writeAt(11, "!!", 2);
  EXPECT_EQ(reader.size(), 13u);
  char buffer[16] = {};
  EXPECT_EQ(reader.readAt(5, buffer, sizeof buffer), 8u);  // short at the end of the file
  EXPECT_EQ(std::string(buffer, 8), std::string("\0world!!", 8));
  EXPECT_EQ(reader.readAt(100, buffer, 4), 0u);
  writer.truncate(5);
  EXPECT_EQ(readWholeFile(path), "hello");
  writer.flushToDisk();
  writer.close();
  reader.close();
  EXPECT_THROW(readWholeFile(folder / L"missing"), FileError);
  EXPECT_THROW(File::open(folder / L"missing", File::Mode::read), FileError);
}

TEST(WindowsLock, SecondHolderIsRefusedWithoutWaiting) {
  wintest::TempFolder folder;
  auto path = folder / L"user.lock";
  auto first = ExclusiveFileLock::tryAcquire(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ExclusiveFileLock::tryAcquire(path), nullptr);
  first->releaseAndDelete();
  EXPECT_FALSE(std::filesystem::exists(path));
  auto second = ExclusiveFileLock::tryAcquire(path);
  EXPECT_NE(second, nullptr);
  second.reset();
  EXPECT_NE(ExclusiveFileLock::tryAcquire(path), nullptr);
}

}  // namespace
}  // namespace quelmor::platform

namespace quelmor::platform {
namespace {

// Compaction renames the finished copy over the data file; on Windows that must replace it.
TEST(WindowsFiles, RenameReplacesAnExistingFile) {
  wintest::TempFolder folder;
  writeWholeFile(folder / L"user.boxc", "compacted");
  writeWholeFile(folder / L"user.box", "old frames");
  std::filesystem::rename(folder / L"user.boxc", folder / L"user.box");
  EXPECT_EQ(readWholeFile(folder / L"user.box"), "compacted");
  EXPECT_FALSE(std::filesystem::exists(folder / L"user.boxc"));
}

}  // namespace
}  // namespace quelmor::platform

namespace quelmor::platform {
namespace {

// The durable paths of the record store: an appended frame flushed with FlushFileBuffers, the
// compacted copy renamed over the data file with write-through, and a whole-file write that goes
// through a temporary and leaves none behind.
TEST(WindowsFiles, FlushedAppendWriteThroughRenameAndWholeFileReplace) {
  wintest::TempFolder folder;
  auto data = folder / L"user \u00e4.box";
  File writer = File::open(data, File::Mode::readWrite);
  writer.writeAt(0, "frame-1", 7);
  writer.flushData();
  writer.writeAt(7, "frame-2", 7);
  writer.flushData();
  writer.close();
  EXPECT_EQ(readWholeFile(data), "frame-1frame-2");
  EXPECT_THROW(writer.flushData(), FileError);  // a closed file cannot claim a flush

  auto copy = folder / L"user \u00e4.boxc";
  writeWholeFile(copy, "frame-2");
  replaceFile(copy, data);
  EXPECT_EQ(readWholeFile(data), "frame-2");
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_THROW(replaceFile(copy, data), FileError);  // nothing to rename: an error, data kept
  EXPECT_EQ(readWholeFile(data), "frame-2");

  writeWholeFile(data, "replaced whole");
  EXPECT_EQ(readWholeFile(data), "replaced whole");
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);  // no temporary left beside the file

  createPrivateFolders(folder / L"a" / L"b");
  EXPECT_TRUE(std::filesystem::is_directory(folder / L"a" / L"b"));
}

}  // namespace
}  // namespace quelmor::platform
