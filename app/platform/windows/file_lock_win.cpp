// The store lock over LockFileEx: exclusive, failing at once when another handle holds it. The
// file is opened without FILE_SHARE_DELETE and never deleted (file_lock.h says why).

#include <windows.h>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::tryAcquire(
    const std::filesystem::path& path) {
  // Without FILE_SHARE_DELETE: while any copy has the file open, nobody can delete or rename it,
  // so every copy locks the same file. A deleter that has it open (an older version closing) makes
  // the open fail with a sharing violation: busy, try again.
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

ExclusiveFileLock::~ExclusiveFileLock() { unlock(); }

void ExclusiveFileLock::unlock() {
  if (handle_ == -1) return;
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(handle);
  handle_ = -1;
}

void ExclusiveFileLock::release() {
  // The file stays: deleting it after letting go could delete it under the next holder.
  unlock();
}

}  // namespace quelmor::platform
