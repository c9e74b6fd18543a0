#pragma once
// How a verified installer is started on this platform: on Windows the file itself; on Linux,
// which stands in for Windows during development, through Wine when it is installed.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelmor::platform {

struct ProcessCommand {
  std::string program;
  std::vector<std::string> arguments;
};

class InstallerCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program and arguments that run `installer` with `arguments` (no command shell is involved).
// Throws InstallerCommandError, saying why, when the installer cannot run here.
ProcessCommand installerCommand(const std::filesystem::path& installer,
                                const std::vector<std::string>& arguments);

}  // namespace quelmor::platform
