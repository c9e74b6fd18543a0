// On Windows the installer is started directly (no command shell). Texts are UTF-8.

#include "platform/installer_command.h"

namespace quelmor::platform {

ProcessCommand installerCommand(const std::filesystem::path& installer,
                                const std::vector<std::string>& arguments) {
  const std::u8string utf8 = installer.u8string();
  return ProcessCommand{std::string(utf8.begin(), utf8.end()), arguments};
}

}  // namespace quelmor::platform
