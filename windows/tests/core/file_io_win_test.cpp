// Win32 file access and the store lock (LockFileEx), with a path outside the ANSI code page.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/windows/version_names.h"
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
  first->release();
  auto second = ExclusiveFileLock::tryAcquire(path);
  EXPECT_NE(second, nullptr);
  second.reset();
  EXPECT_NE(ExclusiveFileLock::tryAcquire(path), nullptr);
}

// The lock file is never deleted, and while it is held nobody can delete it.
// A copy that deleted it after letting go (as closing did) could delete it under the next holder:
// with the POSIX delete semantics of Windows 10 and later the name went at once, a third copy made
// a new file of that name and locked it too, and two copies wrote the store.
TEST(WindowsLock, TheLockFileStaysAndCannotBeDeletedUnderItsHolder) {
  wintest::TempFolder folder;
  auto path = folder / L"user.lock";
  auto first = ExclusiveFileLock::tryAcquire(path);
  ASSERT_NE(first, nullptr);
  first->release();
  EXPECT_TRUE(std::filesystem::exists(path));
  auto second = ExclusiveFileLock::tryAcquire(path);
  ASSERT_NE(second, nullptr);
  // What a closing copy of an older version did after it let go: delete the name.
  EXPECT_FALSE(wintest::deleteLikeDeleteFile(path));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_TRUE(std::filesystem::exists(path));
  std::unique_ptr<ExclusiveFileLock> third;
  EXPECT_NO_THROW(third = ExclusiveFileLock::tryAcquire(path));
  EXPECT_EQ(third, nullptr) << "a second holder of the store lock";
}

// Starts the probe with its arguments.
PROCESS_INFORMATION startProbe(const std::vector<std::wstring>& arguments) {
  const auto probe = win::runningExecutable().parent_path() / L"lock_race_probe.exe";
  std::wstring commandLine = L"\"" + probe.wstring() + L"\"";
  for (const auto& argument : arguments) commandLine += L" \"" + argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << probe.string() << ": error " << GetLastError();
  }
  return process;
}

// Three copies (processes) race for the lock, each taking it many times and checking with a
// marker file that no other copy holds it at the same time, while a fourth process keeps deleting
// the lock file as a closing copy of an older version did.
TEST(WindowsLock, ThreeCopiesRacingNeverHoldTheLockTogether) {
  wintest::TempFolder folder;
  const int rounds = 200;
  PROCESS_INFORMATION copies[3];
  for (int i = 0; i < 3; ++i) {
    copies[i] = startProbe({L"lock", folder.path().wstring(), std::to_wstring(rounds),
                            (folder / (L"result-" + std::to_wstring(i))).wstring()});
  }
  PROCESS_INFORMATION deleter =
      startProbe({L"delete", folder.path().wstring(), (folder / L"stop").wstring(),
                  (folder / L"result-deleter").wstring()});
  // All four start together once each has said it is ready.
  const ULONGLONG giveUpAt = GetTickCount64() + 60000;
  for (;;) {
    int ready = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().wstring().rfind(L"ready-", 0) == 0) ++ready;
    }
    if (ready == 4 || GetTickCount64() > giveUpAt) break;
    Sleep(10);
  }
  wintest::writeAll(folder / L"go", "");
  HANDLE processes[3] = {copies[0].hProcess, copies[1].hProcess, copies[2].hProcess};
  EXPECT_EQ(WaitForMultipleObjects(3, processes, TRUE, 180000), WAIT_OBJECT_0);
  wintest::writeAll(folder / L"stop", "");
  EXPECT_EQ(WaitForSingleObject(deleter.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(deleter.hProcess);
  CloseHandle(deleter.hThread);
  std::printf("the deleter: %s", wintest::readAll(folder / L"result-deleter").c_str());
  for (int i = 0; i < 3; ++i) {
    CloseHandle(copies[i].hProcess);
    CloseHandle(copies[i].hThread);
    const std::string result = wintest::readAll(folder / (L"result-" + std::to_wstring(i)));
    EXPECT_EQ(result.substr(0, result.find(" errors")),
              "acquired " + std::to_string(rounds) + " overlaps 0")
        << "copy " << i << ": " << result;
    EXPECT_NE(result.find(" errors 0 "), std::string::npos) << "copy " << i << ": " << result;
  }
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
