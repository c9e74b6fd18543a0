// The installer held through a handle that shares reading only; see installer_file.h.

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/installer_file.h"

namespace quelmor::platform {

namespace {

// The name goes through u8string so that the message is UTF-8 whatever the system's code page is.
// An error of 0 marks a refusal with no failed system call behind it and prints as "(error 0)".
[[noreturn]] void fail(const std::filesystem::path& path, const char* what, DWORD error) {
  char code[32];
  std::snprintf(code, sizeof code, " (error %lu)", static_cast<unsigned long>(error));
  const std::u8string name = path.u8string();
  throw InstallerFileError("cannot use " + std::string(name.begin(), name.end()) + ": " + what +
                           code);
}

}  // namespace

InstallerFile::InstallerFile(const std::filesystem::path& path) : path_(path), handle_(0) {
  // Others may read (and so start) the file, but not write, rename or delete it while held.
  HANDLE file =
      CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(path, "it cannot be opened", GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    const DWORD error = GetLastError();
    // The destructor does not run when the constructor throws, so the handle has to be closed
    // here.
    CloseHandle(file);
    fail(path, "not a regular file", error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

InstallerFile::~InstallerFile() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Reads at explicit offsets instead of relying on the file pointer, so a second call starts again
// at byte 0. A file of exactly maxBytes is accepted; an empty one skips the loop and gives an
// empty string.
std::string InstallerFile::readAll(std::uint64_t maxBytes) const {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) fail(path_, "its size cannot be read", GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) fail(path_, "the file is too large", 0);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    // The 64-bit offset is split in two: 5 GiB (0x140000000) gives OffsetHigh 1 and Offset
    // 0x40000000.
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
    // At most 16 MiB a call, which keeps the count within a DWORD: 40 MiB is read as 16, 16 and 8.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + done, want, &got, &at)) {
      fail(path_, "it cannot be read", GetLastError());
    }
    // A read of nothing leaves done unchanged, so without this check the loop would not end.
    if (got == 0) fail(path_, "the file became shorter while it was read", 0);
    done += got;
  }
  return bytes;
}

}  // namespace quelmor::platform
