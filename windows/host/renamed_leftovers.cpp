/*
 * Deletes the renamed files an update left in the installed folder. The given folder is first
 * matched against the one in the uninstall entry by file system identity, and only then walked
 * recursively, with each file name tested before deletion. Failures along the way, such as a
 * missing registry value or an unreadable folder, end in nothing removed there, not in an error.
 */
#include "renamed_leftovers.h"

#include <windows.h>

#include <cwctype>
#include <optional>

#ifndef QUELMOR_PRODUCT_NAME
#error "QUELMOR_PRODUCT_NAME (the product's name, cmake/product.cmake) must be defined"
#endif

namespace quelmor::host {

namespace {

// The starting folder is depth 0, so files at depths 0, 1 and 2 are looked at.
constexpr int kMaxDepth = 2;

// Only the text is lowered, so the suffix must be passed in lower case.
bool endsWithIgnoringCase(const std::wstring& text, const wchar_t* suffix) {
  const std::wstring end(suffix);
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::towlower(text[text.size() - end.size() + i]) != end[i]) return false;
  }
  return true;
}

bool isRegularFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// NAME.old with NAME one of the installer's masks (*.exe, *.dll, *.so: quelmor.nsi's RenameAway)
// and NAME a file beside it, as the installer leaves what it renamed away.
bool isRenamedByTheInstaller(const std::wstring& folder, const std::wstring& name) {
  if (!endsWithIgnoringCase(name, L".old")) return false;
  // "core.dll.old" becomes "core.dll", which must also exist; "notes.old" becomes "notes" and is
  // refused by the masks below.
  const std::wstring original = name.substr(0, name.size() - 4);
  if (!endsWithIgnoringCase(original, L".exe") && !endsWithIgnoringCase(original, L".dll") &&
      !endsWithIgnoringCase(original, L".so")) {
    return false;
  }
  return isRegularFile(folder + L"\\" + original);
}

int removeIn(const std::wstring& folder, int depth) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::wstring name = found.cFileName;
    // In a do-while loop, continue still runs the condition, so the search moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // Tested before the directory flag, because a junction carries both; otherwise the walk could
    // leave the installed folder.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < kMaxDepth) removed += removeIn(path, depth + 1);
    } else if (isRenamedByTheInstaller(folder, name) && DeleteFileW(path.c_str())) {
      ++removed;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

// The folder's identity: its volume and its index on it.
struct FolderIdentity {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> identityOf(const std::wstring& folder) {
  // FILE_FLAG_BACKUP_SEMANTICS is required to open a directory, and full sharing keeps this handle
  // from blocking other users of the folder.
  HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool isInstalledFolder(const std::wstring& folder) {
  const std::wstring installed = installedFolder();
  if (installed.empty()) return false;
  const std::optional<FolderIdentity> a = identityOf(folder);
  const std::optional<FolderIdentity> b = identityOf(installed);
  // Both identities must have been read: two empty optionals would compare equal, so they are
  // checked first.
  return a && b && *a == *b;
}

}  // namespace

int removeRenamedLeftovers(const std::wstring& folder) {
  if (folder.empty() || !isInstalledFolder(folder)) return 0;
  return removeIn(folder, 0);
}

std::wstring installedFolder() {
  const std::wstring key =
      std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
      QUELMOR_PRODUCT_NAME;
  // The first call only asks for the size, in bytes and with the terminating zero; the second
  // fetches the text.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return L"";
  }
  std::wstring folder(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   folder.data(), &size) != ERROR_SUCCESS) {
    return L"";
  }
  // Drops the terminator: "C:\Ab" takes 12 bytes, so 6 characters are allocated and 5 kept.
  folder.resize(wcsnlen(folder.c_str(), folder.size()));
  return folder;
}

std::wstring executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A result equal to the buffer size means the path was cut off. The buffer doubles from 260
    // until the path fits, and the search gives up after a try with 33280 characters.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return L"";
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

}  // namespace quelmor::host
