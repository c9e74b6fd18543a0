// The Windows folders: the Documents known folder for the record store, and the roaming
// application-data known folder followed by the company and product names of the running
// executable's version information for the protected key file.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>
#include <vector>

#include "platform/diagnostic_log.h"
#include "platform/file_io.h"
#include "platform/folder_names.h"
#include "platform/folders.h"
#include "platform/windows/version_names.h"
#include "platform/windows/version_resource.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace {

std::optional<std::filesystem::path> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path) folder = std::filesystem::path(path);
  CoTaskMemFree(path);
  return folder;
}

std::filesystem::path fromUtf16(const std::u16string& text) {
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

class KnownDocumentsFolder : public DocumentsFolderProvider {
 public:
  std::filesystem::path documentsFolder() const override {
    if (auto folder = knownFolder(FOLDERID_Documents)) return *folder;
    throw FolderError(kDocumentsFolderError);
  }
};

class RoamingAppDataFolder : public AppSupportFolderProvider {
 public:
  std::filesystem::path appSupportFolder() const override {
    auto roaming = knownFolder(FOLDERID_RoamingAppData);
    if (!roaming) throw FolderError("Unable to get application support directory");
    std::filesystem::path folder = *roaming / win::appSupportSubfolder(win::runningExecutable());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      throw FolderError("Unable to create application support directory " + pathText(folder) +
                        ": " + error.message());
    }
    return folder;
  }
};

}  // namespace

std::filesystem::path diagnosticLogFolder() {
  auto local = knownFolder(FOLDERID_LocalAppData);
  if (!local) throw FolderError("Unable to get the local application data directory");
  return *local / win::appSupportSubfolder(win::runningExecutable()) / "logs";
}

namespace win {

std::filesystem::path runningExecutable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

VersionNames versionNames(const std::filesystem::path& executable) {
  VersionNames names;
  const std::optional<VersionResource> resource = VersionResource::read(executable);
  if (!resource) return names;
  auto query = [&](const wchar_t* field) -> std::optional<std::u16string> {
    const std::optional<std::wstring> text = resource->field(field);
    if (!text || text->empty()) return std::nullopt;
    return std::u16string(text->begin(), text->end());
  };
  names.company = query(L"CompanyName");
  names.product = query(L"ProductName");
  return names;
}

std::filesystem::path appSupportSubfolder(const std::filesystem::path& executable) {
  VersionNames names = versionNames(executable);
  std::filesystem::path subfolder;
  if (names.company) subfolder /= fromUtf16(sanitizeFolderName(*names.company));
  std::u16string product;
  if (names.product) {
    product = *names.product;
  } else {
    std::wstring stem = executable.stem().wstring();
    product = std::u16string(stem.begin(), stem.end());
  }
  subfolder /= fromUtf16(sanitizeFolderName(product));
  return subfolder;
}

}  // namespace win

std::unique_ptr<DocumentsFolderProvider> platformDocumentsFolderProvider() {
  return std::make_unique<KnownDocumentsFolder>();
}

std::unique_ptr<AppSupportFolderProvider> platformAppSupportFolderProvider() {
  return std::make_unique<RoamingAppDataFolder>();
}

}  // namespace quelmor::platform
