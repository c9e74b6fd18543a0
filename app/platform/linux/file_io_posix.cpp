// File access over POSIX descriptors.

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_io.h"

namespace quelmor::platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  int error = errno;
  if (error == ELOOP) {
    throw FileError(what + " " + pathText(path) +
                    ": it is a symbolic link, which is refused (a planted link could make us "
                    "write to another file)");
  }
  throw FileError(what + " " + pathText(path) + ": " + std::strerror(error));
}

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

File File::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (mode) {
    case Mode::read:
      flags |= O_RDONLY;
      break;
    case Mode::readWrite:
      flags |= O_RDWR | O_CREAT;
      break;
    case Mode::createTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::appendPrivate:
      // Non-blocking for the open only: a planted pipe would otherwise wait for a reader.
      flags |= O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK;
      break;
  }
  int handle;
  do {
    handle = ::open(path.c_str(), flags, 0600);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) fail("cannot open", path);
  File file(handle, path);
  if (mode == Mode::appendPrivate) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) fail("cannot query", path);
    if (!S_ISREG(info.st_mode)) {
      throw FileError("cannot open " + pathText(path) + ": it is not a regular file");
    }
    // Narrowed to the owner when an earlier writer left it wider; created 0600 otherwise.
    if ((info.st_mode & 07777) != 0600 && ::fchmod(handle, 0600) != 0) {
      fail("cannot make private", path);
    }
    if (::fcntl(handle, F_SETFL, O_APPEND) != 0) fail("cannot open", path);  // blocking again
  }
  return file;
}

void File::closeHandle(std::intptr_t handle) { ::close(fd(handle)); }

std::size_t File::readSome(std::uint64_t offset, char* buffer, std::size_t size) const {
  for (;;) {
    ssize_t n = ::pread(fd(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail("cannot read", path_);
  }
}

std::size_t File::writeSome(std::uint64_t offset, const char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::pwrite(fd(handle_), data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail("cannot write", path_);
  }
}

std::uint64_t File::size() const {
  requireOpen();
  struct stat info {};
  if (::fstat(fd(handle_), &info) != 0) fail("cannot query the size of", path_);
  return static_cast<std::uint64_t>(info.st_size);
}

void File::truncate(std::uint64_t size) {
  requireOpen();
  if (::ftruncate(fd(handle_), static_cast<off_t>(size)) != 0) fail("cannot truncate", path_);
}

void File::flushToDisk() {
  requireOpen();
  if (::fsync(fd(handle_)) != 0) fail("cannot flush", path_);
}

void File::flushData() {
  requireOpen();
  int result;
  do {
    result = ::fdatasync(fd(handle_));
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail("cannot flush", path_);
}

void File::close() {
  if (!isOpen()) return;
  int result = ::close(fd(handle_));
  handle_ = kClosed;
  if (result != 0 && errno != EINTR) fail("cannot close", path_);
}

void createPrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      fail("cannot create the folder", folder);
    }
    return;
  }
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) createPrivateFolders(parent);
  // mkdir applies the umask, which can only take bits away; chmod puts 0700 back if the umask
  // took the owner's own bits.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == EEXIST) return;
    fail("cannot create the folder", folder);
  }
  ::chmod(folder.c_str(), 0700);
}

void restrictToOwner(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("cannot open the folder", folder);
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
  int error = errno;
  ::close(fd);
  errno = error;
  if (!ok) fail("cannot make private the folder", folder);
}

bool createOwnerOnlyFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == EEXIST) return false;  // whatever is there, a link included, is not ours
    fail("cannot create the folder", folder);
  }
  restrictToOwner(folder);  // only adds back the owner's bits a umask took
  std::error_code error;
  if (!std::filesystem::is_empty(folder, error) || error) {
    throw FileError("the new folder " + pathText(folder) + " is not empty");
  }
  return true;
}

void flushFolder(const std::filesystem::path& folder) {
  std::filesystem::path target = folder.empty() ? std::filesystem::path(".") : folder;
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("cannot open the folder", target);
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  int error = errno;
  ::close(fd);
  errno = error;
  // Some file systems cannot sync a folder (EINVAL): the rename is as durable as they allow.
  if (result != 0 && error != EINVAL) fail("cannot flush the folder", target);
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("cannot rename " + pathText(from) + " to", to);
  flushFolder(to.parent_path());
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  int result;
  do {
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system (or kernel) without RENAME_NOREPLACE: a new link fails when the name is
    // taken, and the old name is removed only once the new one exists.
    do {
      result = ::link(from.c_str(), to.c_str());
    } while (result != 0 && errno == EINTR);
    if (result == 0 && ::unlink(from.c_str()) != 0) {
      int error = errno;
      ::unlink(to.c_str());
      errno = error;
      fail("cannot remove the old name of", from);
    }
  }
  if (result != 0) {
    if (errno == EEXIST) return false;
    fail("cannot rename " + pathText(from) + " to", to);
  }
  return true;
}

std::string readWholeFile(const std::filesystem::path& path) {
  File file = File::open(path, File::Mode::read);
  std::string out;
  char buffer[65536];
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t n = file.readAt(offset, buffer, sizeof buffer);
    out.append(buffer, n);
    offset += n;
    if (n < sizeof buffer) break;
  }
  return out;
}

File File::createTemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int handle;
  do {
    handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) fail("cannot create", temporary);
  return File(handle, temporary);
}

void File::removeTemporary(const std::filesystem::path& temporary) { ::unlink(temporary.c_str()); }

}  // namespace quelmor::platform
