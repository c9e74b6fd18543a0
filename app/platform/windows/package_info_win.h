#pragma once
// The product version recorded in an executable's version resource.

#include <filesystem>
#include <string>

namespace quelmor::platform::win {

// The whole "ProductVersion" text (build number included). Throws PackageInfoError when the file
// has no version resource or the resource has no "ProductVersion".
std::string productVersion(const std::filesystem::path& executable);

}  // namespace quelmor::platform::win
