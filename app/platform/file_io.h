#pragma once
// Plain file access for the record store and the protected key file, over the operating system's
// own calls (POSIX descriptors on Linux, Win32 handles on Windows) so that paths with any
// characters work and a write can be flushed to the disk.
//
// On Linux every file is created with mode 0600 and every folder with 0700, whatever the umask,
// and no file is opened through a symbolic link (a planted link would otherwise let another
// program's file be truncated or overwritten under our name). A file opened with
// Mode::appendPrivate is the user's alone on both sides (below).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor::platform {

// A file operation failed; the message names the operation, the file and the system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class File {
 public:
  enum class Mode {
    read,            // existing file, read only
    readWrite,       // existing or new file, kept as it is
    createTruncate,  // new or emptied file, write only
    // Existing or new file, kept as it is, for appending (every write goes to its end), the
    // user's alone: mode 0600 on Linux, an existing file narrowed to it; on Windows a protected
    // access list with one entry, full control for the current user (OwnerOnlySecurity), given
    // to an existing file as well. Never through a link, junction or other reparse point, and
    // only a regular file (a planted pipe is refused, not waited on).
    appendPrivate,
  };

  File() = default;
  static File open(const std::filesystem::path& path, Mode mode);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const;
  const std::filesystem::path& path() const { return path_; }

  // Reads up to size bytes at offset; fewer only at the end of the file.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Writes all bytes at offset.
  void writeAt(std::uint64_t offset, const void* data, std::size_t size);
  std::uint64_t size() const;
  void truncate(std::uint64_t size);
  // Asks the system to put the written bytes on the disk before returning.
  void flushToDisk();
  // The same for the data and the size only (fdatasync / FlushFileBuffers): enough for an
  // appended frame to survive a power cut once this returns.
  void flushData();
  void close();

 private:
  friend void writeWholeFile(const std::filesystem::path& path, std::string_view data);
  File(std::intptr_t handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}

  // Throws FileError unless the file is open.
  void requireOpen() const;

#ifdef _WIN32
  // Mode::appendPrivate on Windows (file_io_win.cpp).
  static File openPrivate(const std::filesystem::path& path, unsigned long access,
                          unsigned long disposition);
#endif

  // The system calls, one set per platform (file_io_posix.cpp, file_io_win.cpp); the loops and
  // checks around them are shared (file_io.cpp).
  // Closes a handle, ignoring failures (destructor, move assignment).
  static void closeHandle(std::intptr_t handle);
  // One read or write at offset of up to size bytes; the bytes done, 0 at the end of the file.
  std::size_t readSome(std::uint64_t offset, char* buffer, std::size_t size) const;
  std::size_t writeSome(std::uint64_t offset, const char* data, std::size_t size);
  // A new file of a unique temporary name beside path, open for writing; never an existing file.
  static File createTemporaryBeside(const std::filesystem::path& path);
  // Deletes a temporary file made above, ignoring failures.
  static void removeTemporary(const std::filesystem::path& temporary);

  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::filesystem::path path_;
};

// Creates the folder and its missing parents; the ones created get mode 0700 on Linux.
// Throws FileError.
void createPrivateFolders(const std::filesystem::path& folder);

// Narrows a folder of the program's own to its owner: mode 0700 on Linux; on Windows an access
// list of its own (nothing inherited from above) with one entry, full control for the current
// user, which what is made inside inherits. Throws FileError.
void restrictToOwner(const std::filesystem::path& folder);

// Makes a new folder that only the current user can open, private from its first moment: made
// with mode 0700 on Linux (the umask can only take bits away; the owner's are put back, nothing is
// ever wider); on Windows made with a protected access list of its own (nothing inherited from the
// folder above, such as %TEMP%) with one entry, full control for the current user, which what is
// made inside inherits. False, and nothing made, when anything is at the path already (a folder, a
// file, a link); throws FileError on any other failure, and when the folder made is not empty.
bool createOwnerOnlyFolder(const std::filesystem::path& folder);

// Puts a folder's entries (a rename, a new name) on the disk (fsync of the folder on Linux;
// nothing on Windows, where replaceFile writes through). Throws FileError.
void flushFolder(const std::filesystem::path& folder);

// Renames from over to (replacing it) and puts the rename on the disk before returning.
// Throws FileError.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames from to `to` only if nothing has that name: false, with nothing changed, when the name
// is taken (by a file, a folder or a link), also when it was taken a moment before; the check and
// the rename are one step (renameat2 with RENAME_NOREPLACE on Linux, or link and unlink where the
// file system lacks it; MoveFileExW without MOVEFILE_REPLACE_EXISTING on Windows). On Linux the
// caller puts the new name on the disk (flushFolder). Throws FileError for any other failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// A path as UTF-8 text, for messages (works for any characters on every platform).
inline std::string pathText(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The whole content of a file. Throws FileError when it cannot be opened or read.
std::string readWholeFile(const std::filesystem::path& path);

// Writes data as the file's whole content: into a new file of a unique temporary name beside it,
// flushed to the disk, then renamed over the file. A crash leaves the old content or the new one,
// never an empty or partial file.
void writeWholeFile(const std::filesystem::path& path, std::string_view data);

}  // namespace quelmor::platform
