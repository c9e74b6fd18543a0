#pragma once
// The bank's own installer: the tiny development installer (devbank/installer/fake_installer.c,
// cross-built with MinGW-w64) signed with osslsigncode under the data folder's code-signing
// certificate, so the program's signature check can pass it once the bank's CA is trusted.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "data_dir.h"

namespace quelmor::devbank {

class InstallerSigningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `osslsigncode sign` (found on the PATH, no shell) with a SHA-256 digest. Throws
// InstallerSigningError with osslsigncode's own output when it fails or is not installed.
void signWithOsslsigncode(const std::filesystem::path& input, const std::filesystem::path& output,
                          const std::filesystem::path& certificate,
                          const std::filesystem::path& key);

struct PreparedInstaller {
  std::optional<std::string> bytes;  // the signed installer, when one could be made
  std::string note;                  // what was done, or why there is none
};

// Signs `unsignedInstaller` into DIR/installer/update.exe and reads it back. Never throws: a
// bank without an installer still serves everything else (UpdateInstaller then answers 404).
PreparedInstaller prepareSignedInstaller(const DataDir& dir, const BankFiles& files,
                                         const std::filesystem::path& unsignedInstaller);

}  // namespace quelmor::devbank
