// The store lock over flock(2): it belongs to the open file description, so a second opener in
// the same process is refused as well, and the kernel drops it when the process ends.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/file_lock.h"

namespace quelmor::platform {

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::tryAcquire(
    const std::filesystem::path& path) {
  // A holder that closes its box deletes the lock file. If that happens between our open and our
  // lock, we hold a lock on a file that no longer has the name, so we check and try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // No O_TRUNC and no following of links: a planted link must not let us empty another file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      int error = errno;
      throw FileError("cannot create the lock file " + pathText(path) + ": " +
                      (error == ELOOP ? std::string("it is a symbolic link, which is refused")
                                      : std::string(std::strerror(error))));
    }
    int result;
    do {
      result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return nullptr;
      throw FileError("cannot lock " + pathText(path) + ": " + std::strerror(error));
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      // The lock file is empty; emptying it only once the lock is ours leaves a holder's alone.
      if (::ftruncate(fd, 0) != 0) {
        // Harmless: the content of the lock file is never read.
      }
      return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(fd, path));
    }
    ::close(fd);
  }
  throw FileError("cannot lock " + pathText(path) + ": the file keeps being replaced");
}

ExclusiveFileLock::~ExclusiveFileLock() { unlock(); }

void ExclusiveFileLock::unlock() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));  // closing the only descriptor ends the lock
  handle_ = -1;
}

void ExclusiveFileLock::release() {
  if (handle_ < 0) return;
  // Remove the name while we still hold the lock, so no one locks the old file after us.
  ::unlink(path_.c_str());
  unlock();
}

}  // namespace quelmor::platform
