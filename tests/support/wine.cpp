#include "wine.h"

#include "platform/installer_command.h"

namespace quelmor::test {

bool wineAvailable() {
  try {
    platform::installerCommand("x.exe", {});
    return true;
  } catch (const platform::InstallerCommandError&) {
    return false;
  }
}

}  // namespace quelmor::test
