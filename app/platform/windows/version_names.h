#pragma once
// The company and product names in an executable's version information, and the
// application-support subfolder made from them.

#include <filesystem>
#include <optional>
#include <string>

namespace quelmor::platform::win {

struct VersionNames {
  std::optional<std::u16string> company;  // nothing when missing or empty
  std::optional<std::u16string> product;
};

std::filesystem::path runningExecutable();
VersionNames versionNames(const std::filesystem::path& executable);

// company\product with each name made safe for a folder; the company level is left out when it
// is missing, and the executable's name without extension stands in for a missing product.
std::filesystem::path appSupportSubfolder(const std::filesystem::path& executable);

}  // namespace quelmor::platform::win
