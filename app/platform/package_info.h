#pragma once
// Package information: the application's version text as the customer and the token service see
// it. On Windows it is the "ProductVersion" of the running executable's version resource; on
// Linux the project version the build was configured with. A build number after "+" is dropped.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor::platform {

// The version could not be read (no version resource, no "ProductVersion").
class PackageInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text before the first "+" ("1.1.0+7" gives "1.1.0"); the whole text when it has none.
inline std::string versionWithoutBuild(std::string_view productVersion) {
  return std::string(productVersion.substr(0, productVersion.find('+')));
}

class PackageInfo {
 public:
  virtual ~PackageInfo() = default;
  // The version text, without a build number. Throws PackageInfoError when it cannot be read.
  virtual std::string version() const = 0;
};

std::unique_ptr<PackageInfo> platformPackageInfo();

}  // namespace quelmor::platform
