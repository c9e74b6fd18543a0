// The store lock over LockFileEx: exclusive, failing at once when another handle holds it.

#include <windows.h>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::tryAcquire(
    const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return nullptr;
    throw FileError("cannot create the lock file " + pathText(path) + ": " + win::errorText(error));
  }
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &whole)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
    throw FileError("cannot lock " + pathText(path) + ": " + win::errorText(error));
  }
  // The lock file is empty; emptying it only after the lock is ours leaves a holder's file alone.
  FILE_END_OF_FILE_INFO end{};
  SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
  return std::unique_ptr<ExclusiveFileLock>(
      new ExclusiveFileLock(reinterpret_cast<std::intptr_t>(handle), path));
}

ExclusiveFileLock::~ExclusiveFileLock() { release(); }

void ExclusiveFileLock::release() {
  if (handle_ == -1) return;
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(handle);
  handle_ = -1;
}

void ExclusiveFileLock::releaseAndDelete() {
  if (handle_ == -1) return;
  release();
  DeleteFileW(path_.c_str());  // fails harmlessly when another process has it open
}

}  // namespace quelmor::platform
