#pragma once
// The bank's fixed command line: quelmor-devbank --data DIR [--port N] [--installer FILE]

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelmor::devbank {

inline constexpr int kDefaultPort = 8443;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the build puts the unsigned development installer (empty when MinGW-w64 was missing).
std::filesystem::path defaultUnsignedInstaller();

struct BankOptions {
  std::filesystem::path dataDir;
  int port = kDefaultPort;  // 0: any free port
  // The unsigned development installer that the bank signs and offers (default: the one built
  // with the bank).
  std::filesystem::path installer = defaultUnsignedInstaller();
};

// Throws UsageError for a missing --data, an unknown option or a port outside 0 to 65535.
BankOptions parseBankOptions(const std::vector<std::string>& args);

const char* bankUsage();

}  // namespace quelmor::devbank
