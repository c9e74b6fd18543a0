#pragma once
// An exclusive lock on a whole file, taken without waiting, that keeps a second process from
// opening the same record store. The operating system drops it when the process ends.
//
// The lock file is never deleted on Windows, and is opened there without FILE_SHARE_DELETE, so
// nobody can delete it while a copy has it open: with the POSIX delete semantics of Windows 10 a
// name deleted under its holder is gone at once, and a third copy would make a new file of that
// name and lock it as well. On Linux the name is removed while the lock is still held, and an
// opener checks that the file it locked still has the name.

#include <filesystem>
#include <memory>

namespace quelmor::platform {

class ExclusiveFileLock {
 public:
  // Creates (or empties) the file and locks it. Returns nullptr when another holder has the lock
  // (or, on Windows, has the file open); throws FileError when the file cannot be created.
  [[nodiscard]] static std::unique_ptr<ExclusiveFileLock> tryAcquire(
      const std::filesystem::path& path);

  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Ends the lock as a box closes. On Linux the file's name is removed first, while the lock is
  // still held (a closed box leaves no lock file); on Windows the empty file stays.
  void release();

 private:
  ExclusiveFileLock(std::intptr_t handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}
  // Ends the lock and closes the file; nothing is deleted.
  void unlock();

  std::intptr_t handle_;
  std::filesystem::path path_;
};

}  // namespace quelmor::platform
