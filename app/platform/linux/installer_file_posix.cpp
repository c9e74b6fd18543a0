// The installer held through a descriptor opened without following links; see installer_file.h.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/installer_file.h"

namespace quelmor::platform {

namespace {

// Opens a file once, checks the open descriptor and later reads through that same descriptor, so
// another file put under the path afterwards is not the one read. An object exists only when every
// check passed, and it owns the descriptor until its destructor.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw InstallerFileError("cannot use " + path.string() + ": " + what);
}

}  // namespace

InstallerFile::InstallerFile(const std::filesystem::path& path) : path_(path), handle_(-1) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail(path, std::strerror(errno));
  struct stat info {};
  std::string refusal;
  if (::fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (info.st_uid != ::geteuid()) {
    refusal = "the file belongs to another user";
  } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    refusal = "others may write to the file";
  }
  // A constructor that throws gets no destructor call, so the descriptor must be closed here
  // before fail.
  if (!refusal.empty()) {
    ::close(fd);
    fail(path, refusal);
  }
  handle_ = fd;
}

InstallerFile::~InstallerFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::string InstallerFile::readAll(std::uint64_t maxBytes) const {
  const int fd = static_cast<int>(handle_);
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(path_, std::strerror(errno));
  // Checked before the buffer is allocated, so the limit bounds the memory too.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) fail(path_, "the file is too large");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return less than asked, so the loop goes on from done; explicit offsets leave the
    // file position alone, and readAll can be called again.
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path_, std::strerror(errno));
    if (n == 0) fail(path_, "the file became shorter while it was read");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace quelmor::platform
