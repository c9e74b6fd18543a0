// The Linux version text: the project version from the top-level CMakeLists.txt, which the
// Windows host's version resource carries as well.

#include "platform/package_info.h"

#ifndef QUELMOR_PROJECT_VERSION
#error "QUELMOR_PROJECT_VERSION must be defined by the build"
#endif

namespace quelmor::platform {

namespace {
class ConfiguredPackageInfo : public PackageInfo {
 public:
  std::string version() const override { return versionWithoutBuild(QUELMOR_PROJECT_VERSION); }
};
}  // namespace

std::unique_ptr<PackageInfo> platformPackageInfo() {
  return std::make_unique<ConfiguredPackageInfo>();
}

}  // namespace quelmor::platform
