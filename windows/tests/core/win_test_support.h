#pragma once
// A temporary folder for the Windows tests, removed with its content at the end.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quelmor::wintest {

class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"quelmor-win-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Deletes the name as DeleteFileW does: with POSIX semantics where the system has them (NTFS since
// Windows 10 1809: the name goes at once, even while other handles, opened with
// FILE_SHARE_DELETE, stay open), else marked for deletion when the last handle closes (Wine 8).
// False when it is refused (a handle without FILE_SHARE_DELETE is open, the name is not there).
inline bool deleteLikeDeleteFile(const std::filesystem::path& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  struct {
    DWORD flags;
  } posix{0x1 | 0x2};  // FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
  const auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  BOOL deleted = SetFileInformationByHandle(handle, fileDispositionInfoEx, &posix, sizeof posix);
  if (!deleted) {
    FILE_DISPOSITION_INFO classic{TRUE};
    deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic);
  }
  CloseHandle(handle);
  return deleted != FALSE;
}

}  // namespace quelmor::wintest
