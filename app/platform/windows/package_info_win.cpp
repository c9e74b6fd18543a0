// The Windows version text: "ProductVersion" of the running executable's version resource, read
// with GetFileVersionInfoW and VerQueryValueW, up to the first "+".

#include <windows.h>

#include <vector>

#include "platform/package_info.h"
#include "platform/windows/package_info_win.h"
#include "platform/windows/version_names.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace win {

std::string productVersion(const std::filesystem::path& executable) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) {
    throw PackageInfoError("no version resource in " + toUtf8(executable.wstring()) + ": " +
                           errorText(GetLastError()));
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data())) {
    throw PackageInfoError("the version resource could not be read: " + errorText(GetLastError()));
  }
  // The first language and code page the resource lists; US English / Unicode when it lists none.
  WORD language = 0x0409, codePage = 0x04B0;
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  UINT translationBytes = 0;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &translationBytes) &&
      translationBytes >= sizeof(Translation)) {
    language = translations[0].language;
    codePage = translations[0].codePage;
  }
  wchar_t key[64];
  swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&value), &length) || !value ||
      length == 0) {
    throw PackageInfoError("the version resource has no ProductVersion");
  }
  return toUtf8(std::wstring_view(value, wcsnlen(value, length)));
}

}  // namespace win

namespace {
class VersionResourcePackageInfo : public PackageInfo {
 public:
  std::string version() const override {
    return versionWithoutBuild(win::productVersion(win::runningExecutable()));
  }
};
}  // namespace

std::unique_ptr<PackageInfo> platformPackageInfo() {
  return std::make_unique<VersionResourcePackageInfo>();
}

}  // namespace quelmor::platform
