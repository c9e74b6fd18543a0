/*
 * Copies an executable's version block into memory and answers string lookups from that copy. read
 * loads the block and picks the language and code page; field builds its lookup path from those
 * two numbers, so it needs no further access to the file. Failures give an empty optional, not an
 * exception.
 */
#include "platform/windows/version_resource.h"

#include <windows.h>

#include <cwchar>

#include "platform/windows/win_text.h"

namespace quelmor::platform::win {

std::optional<VersionResource> VersionResource::read(const std::filesystem::path& executable,
                                                     std::string* why) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) {
    if (why) {
      *why = "no version resource in " + toUtf8(executable.wstring()) + ": " +
             errorText(GetLastError());
    }
    return std::nullopt;
  }
  VersionResource resource;
  resource.data_.resize(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, resource.data_.data())) {
    if (why) *why = "the version resource could not be read: " + errorText(GetLastError());
    return std::nullopt;
  }
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  UINT translationBytes = 0;
  // The pointer received leads into data_, so the two numbers are copied out. A list too short for
  // one entry leaves the members' defaults in place.
  if (VerQueryValueW(resource.data_.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &translationBytes) &&
      translationBytes >= sizeof(Translation)) {
    resource.language_ = translations[0].language;
    resource.codePage_ = translations[0].codePage;
  }
  return resource;
}

std::optional<std::wstring> VersionResource::field(const wchar_t* name) const {
  wchar_t key[96];
  // Both numbers are written as four hex digits: 0x0409 and 0x04B0 give
  // \StringFileInfo\040904b0\ProductVersion. The buffer has room for a name of up to 70
  // characters.
  swprintf(key, 96, L"\\StringFileInfo\\%04x%04x\\%ls", language_, codePage_, name);
  wchar_t* value = nullptr;
  UINT length = 0;
  // VerQueryValueW takes a non-const block but does not change it.
  auto* block = const_cast<unsigned char*>(data_.data());
  if (!VerQueryValueW(block, key, reinterpret_cast<void**>(&value), &length) || !value ||
      length == 0) {
    return std::nullopt;
  }
  // length may count the terminating zero, so the copy stops at the first zero within it.
  return std::wstring(value, wcsnlen(value, length));
}

}  // namespace quelmor::platform::win
