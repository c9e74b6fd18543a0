/*
 * Turns build-time macros into the publisher, key pins and size limit for accepting an installer.
 */
#include "client/app_update/installer_build_settings.h"

#include <string_view>

namespace quelmor {

platform::InstallerPublisher installerPublisher() {
  platform::InstallerPublisher publisher{QUELMOR_INSTALLER_PUBLISHER, {}};
  // A comma-separated list (CMake checked that each entry is 64 hexadecimal digits).
  std::string_view pins = QUELMOR_INSTALLER_KEY_PINS;
  while (!pins.empty()) {
    const std::size_t comma = pins.find(',');
    // Empty entries are skipped: "A,,B" yields two pins, A and B. An entry without a following
    // comma is the last.
    if (std::string_view pin = pins.substr(0, comma); !pin.empty())
      publisher.keySha256.emplace_back(pin);
    if (comma == std::string_view::npos) break;
    pins.remove_prefix(comma + 1);
  }
  return publisher;
}

qint64 installerSizeLimit() { return QUELMOR_MAX_INSTALLER_BYTES; }

}  // namespace quelmor
