#pragma once
// Plain file access for the record store and the protected key file, over the operating system's
// own calls (POSIX descriptors on Linux, Win32 handles on Windows) so that paths with any
// characters work and a write can be flushed to the disk.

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
  void close();

 private:
  File(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::filesystem::path path_;
};

// A path as UTF-8 text, for messages (works for any characters on every platform).
inline std::string pathText(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The whole content of a file. Throws FileError when it cannot be opened or read.
std::string readWholeFile(const std::filesystem::path& path);

// Creates or empties the file and writes data as its whole content, flushed to the disk.
void writeWholeFile(const std::filesystem::path& path, std::string_view data);

}  // namespace quelmor::platform
