// File access over Win32 handles (wide paths, positioned reads and writes).

#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file_io.h"
#include "platform/windows/owner_only_acl.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  DWORD error = GetLastError();
  throw FileError(what + " " + pathText(path) + ": " + win::errorText(error));
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

constexpr DWORD kChunk = 1u << 30;

}  // namespace

File File::open(const std::filesystem::path& path, Mode mode) {
  DWORD access = 0, disposition = 0;
  switch (mode) {
    case Mode::read:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      break;
    case Mode::readWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case Mode::createTruncate:
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Mode::appendPrivate:
      // Append only: every write goes to the end of the file.
      access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  if (mode == Mode::appendPrivate) return openPrivate(path, access, disposition);
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail("cannot open", path);
  return File(reinterpret_cast<std::intptr_t>(handle), path);
}

File File::openPrivate(const std::filesystem::path& path, unsigned long access,
                       unsigned long disposition) {
  std::optional<win::OwnerOnlySecurity> security;
  try {
    security.emplace(false);
  } catch (const std::runtime_error& e) {
    throw FileError("cannot open " + pathText(path) + ": " + e.what());
  }
  // A new file gets the owner-only list as it is made; the reparse point itself is opened, never
  // what it names.
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  security->attributes(), disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail("cannot open", path);
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  File file(reinterpret_cast<std::intptr_t>(handle), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) fail("cannot query", path);
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError("cannot open " + pathText(path) +
                    ": it is a link or not a file, which is refused (a planted link could make us "
                    "write to another file)");
  }
  // A file an earlier writer made with the inherited list is narrowed to the user.
  if (existed) {
    const DWORD error = SetSecurityInfo(
        handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, security->accessList(), nullptr);
    if (error != ERROR_SUCCESS) {
      throw FileError("cannot make private " + pathText(path) + ": " + win::errorText(error));
    }
  }
  return file;
}

void File::closeHandle(std::intptr_t handle) { CloseHandle(handleOf(handle)); }

std::size_t File::readSome(std::uint64_t offset, char* buffer, std::size_t size) const {
  OVERLAPPED position = at(offset);
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kChunk));
  DWORD got = 0;
  if (!ReadFile(handleOf(handle_), buffer, want, &got, &position)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail("cannot read", path_);
  }
  return got;
}

std::size_t File::writeSome(std::uint64_t offset, const char* data, std::size_t size) {
  OVERLAPPED position = at(offset);
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kChunk));
  DWORD put = 0;
  if (!WriteFile(handleOf(handle_), data, want, &put, &position)) fail("cannot write", path_);
  return put;
}

std::uint64_t File::size() const {
  requireOpen();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(handle_), &size)) fail("cannot query the size of", path_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::truncate(std::uint64_t size) {
  requireOpen();
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    fail("cannot truncate", path_);
  }
}

void File::flushToDisk() {
  requireOpen();
  if (!FlushFileBuffers(handleOf(handle_))) fail("cannot flush", path_);
}

void File::flushData() {
  // Windows has no data-only flush; FlushFileBuffers writes the data and the metadata.
  flushToDisk();
}

void File::close() {
  if (!isOpen()) return;
  BOOL closed = CloseHandle(handleOf(handle_));
  handle_ = kClosed;
  if (!closed) fail("cannot close", path_);
}

void createPrivateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw FileError("cannot create the folder " + pathText(folder) + ": " + error.message());
  }
}

void flushFolder(const std::filesystem::path&) {}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: MoveFileEx returns only once the rename is on the disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail("cannot rename " + pathText(from) + " to", to);
  }
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken; write-through as
  // above.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  SetLastError(error);
  fail("cannot rename " + pathText(from) + " to", to);
}

std::string readWholeFile(const std::filesystem::path& path) {
  File file = File::open(path, File::Mode::read);
  std::string out(static_cast<std::size_t>(file.size()), '\0');
  out.resize(file.readAt(0, out.data(), out.size()));
  return out;
}

File File::createTemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary +=
      L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail("cannot create", temporary);
  return File(reinterpret_cast<std::intptr_t>(handle), temporary);
}

void File::removeTemporary(const std::filesystem::path& temporary) {
  DeleteFileW(temporary.c_str());
}

}  // namespace quelmor::platform
