#include "renamed_leftovers.h"

#include <windows.h>

#include <cwctype>

namespace quelmor::host {

namespace {

constexpr int kMaxDepth = 2;

bool endsWithIgnoringCase(const std::wstring& text, const wchar_t* suffix) {
  const std::wstring end(suffix);
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::towlower(text[text.size() - end.size() + i]) != end[i]) return false;
  }
  return true;
}

bool isRenamedByTheInstaller(const std::wstring& name) {
  return endsWithIgnoringCase(name, L".exe.old") || endsWithIgnoringCase(name, L".dll.old") ||
         endsWithIgnoringCase(name, L".so.old");
}

int removeIn(const std::wstring& folder, int depth) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < kMaxDepth) removed += removeIn(path, depth + 1);
    } else if (isRenamedByTheInstaller(name) && DeleteFileW(path.c_str())) {
      ++removed;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

}  // namespace

int removeRenamedLeftovers(const std::wstring& folder) {
  if (folder.empty()) return 0;
  return removeIn(folder, 0);
}

std::wstring executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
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
