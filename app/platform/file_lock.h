#pragma once
// An exclusive lock on a whole file, taken without waiting, that keeps a second process from
// opening the same record store. The operating system drops it when the process ends.

#include <filesystem>
#include <memory>

namespace quelmor::platform {

class ExclusiveFileLock {
 public:
  // Creates (or empties) the file and locks it. Returns nullptr when another holder has the lock;
  // throws FileError when the file cannot be created.
  [[nodiscard]] static std::unique_ptr<ExclusiveFileLock> tryAcquire(
      const std::filesystem::path& path);

  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Ends the lock and removes the file (a box that is closed leaves no lock file).
  void releaseAndDelete();

 private:
  ExclusiveFileLock(std::intptr_t handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}
  void release();

  std::intptr_t handle_;
  std::filesystem::path path_;
};

}  // namespace quelmor::platform
