// On Linux a Windows installer runs through Wine: "wine INSTALLER ARGUMENTS...". Wine is looked up
// on the PATH as "wine", then "wine64", then where Debian's wine64 package puts its loader.

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/installer_command.h"

namespace quelmor::platform {

namespace {

bool isExecutable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

std::filesystem::path findWine() {
  const char* pathVariable = std::getenv("PATH");
  for (const char* name : {"wine", "wine64"}) {
    std::string_view rest = pathVariable ? pathVariable : "";
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      // Only absolute folders: a relative entry would depend on the current directory.
      if (!folder.empty() && folder.front() == '/') {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutable(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (isExecutable("/usr/lib/wine/wine64")) return "/usr/lib/wine/wine64";
  return {};
}

}  // namespace

ProcessCommand installerCommand(const std::filesystem::path& installer,
                                const std::vector<std::string>& arguments) {
  const std::filesystem::path wine = findWine();
  if (wine.empty()) {
    throw InstallerCommandError(
        "Wine is not installed, so the Windows installer cannot be run on this system");
  }
  ProcessCommand command{wine.string(), {installer.string()}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace quelmor::platform
