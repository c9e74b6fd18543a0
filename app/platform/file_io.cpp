// The platform-independent part of file access: moving and destroying a File, the loops that
// read and write whole ranges, and the replacement of a file's whole content. The system calls
// are in linux/file_io_posix.cpp and windows/file_io_win.cpp.

#include "platform/file_io.h"

namespace quelmor::platform {

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) closeHandle(handle_);
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() {
  if (isOpen()) closeHandle(handle_);
}

bool File::isOpen() const { return handle_ != kClosed; }

void File::requireOpen() const {
  if (!isOpen()) throw FileError("file is not open: " + pathText(path_));
}

std::size_t File::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  requireOpen();
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = readSome(offset + done, out + done, size - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

void File::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  requireOpen();
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) done += writeSome(offset + done, in + done, size - done);
}

void writeWholeFile(const std::filesystem::path& path, std::string_view data) {
  File file = File::createTemporaryBeside(path);
  const std::filesystem::path temporary = file.path();
  try {
    file.writeAt(0, data.data(), data.size());
    file.flushToDisk();
    file.close();
    replaceFile(temporary, path);
  } catch (...) {
    File::removeTemporary(temporary);
    throw;
  }
}

}  // namespace quelmor::platform
