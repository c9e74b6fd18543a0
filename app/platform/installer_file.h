#pragma once
// A downloaded installer held open from its signature check until it has been started, so that
// the bytes checked are the bytes run. On Windows the handle lets others read the file but not
// write, rename or delete it while it is held; the check reads through this handle. On Linux,
// which has no such share modes, the file must be a regular file of this user that no one else
// may write, reached without following a link (the caller keeps it in a folder only the user can
// open), and the check reads through the held descriptor.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quelmor::platform {

class InstallerFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InstallerFile {
 public:
  // Opens and holds `path`; throws InstallerFileError, saying why, when it cannot.
  explicit InstallerFile(const std::filesystem::path& path);
  ~InstallerFile();
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The whole file read through the held handle; throws InstallerFileError when it is larger
  // than `maxBytes` or cannot be read.
  std::string readAll(std::uint64_t maxBytes) const;
  // The Windows HANDLE, or the POSIX descriptor, as an integer.
  std::intptr_t nativeHandle() const { return handle_; }

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;
};

}  // namespace quelmor::platform
