// The Windows version text: "ProductVersion" of the running executable's version resource
// (VersionResource), up to the first "+".

#include "platform/windows/package_info_win.h"
#include "platform/package_info.h"
#include "platform/windows/version_names.h"
#include "platform/windows/version_resource.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace win {

std::string productVersion(const std::filesystem::path& executable) {
  std::string why;
  const std::optional<VersionResource> resource = VersionResource::read(executable, &why);
  // Both failure paths of read fill why, so the exception carries the system's reason.
  if (!resource) throw PackageInfoError(why);
  // A field of zero length also comes back as nothing and so counts as missing.
  const std::optional<std::wstring> version = resource->field(L"ProductVersion");
  if (!version) throw PackageInfoError("the version resource has no ProductVersion");
  return toUtf8(*version);
}

}  // namespace win

namespace {
class VersionResourcePackageInfo : public PackageInfo {
 public:
  std::string version() const override {
    // Nothing is kept in the object: each call reads the resource again, and a PackageInfoError
    // from productVersion passes on to the caller. "1.4.2+57" becomes "1.4.2".
    return versionWithoutBuild(win::productVersion(win::runningExecutable()));
  }
};
}  // namespace

std::unique_ptr<PackageInfo> platformPackageInfo() {
  return std::make_unique<VersionResourcePackageInfo>();
}

}  // namespace quelmor::platform
