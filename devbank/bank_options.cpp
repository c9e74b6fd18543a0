#include "bank_options.h"

#include <charconv>

namespace quelmor::devbank {

const char* bankUsage() {
  return "usage: quelmor-devbank --data DIR [--port N] [--installer FILE]\n"
         "       quelmor-devbank --help | --version\n"
         "A development token service for quelmor on 127.0.0.1. It prints\n"
         "\"quelmor-devbank listening on https://127.0.0.1:PORT/\" once it listens and stops on\n"
         "SIGINT or SIGTERM (exit 0; 1 when it cannot start, 2 for a bad command line).\n"
         "  --data DIR        the bank's data folder, filled on the first start\n"
         "  --port N          the port on 127.0.0.1 (default 8443; 0 picks a free port)\n"
         "  --installer FILE  the unsigned Windows installer to sign and offer (default: the\n"
         "                    development installer built with the bank)\n"
         "Its test controls and endpoints are described in devbank/README.md.\n";
}

std::filesystem::path defaultUnsignedInstaller() { return QUELMOR_DEVBANK_UNSIGNED_INSTALLER; }

BankOptions parseBankOptions(const std::vector<std::string>& args) {
  BankOptions options;
  bool haveData = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name != "--data" && name != "--port" && name != "--installer") {
      throw UsageError("unknown argument " + name);
    }
    if (i + 1 >= args.size()) throw UsageError("missing value after " + name);
    const std::string& value = args[++i];
    if (name == "--data") {
      if (value.empty()) throw UsageError("--data needs a folder");
      options.dataDir = value;
      haveData = true;
    } else if (name == "--installer") {
      if (value.empty()) throw UsageError("--installer needs a file");
      options.installer = value;
    } else {
      int port = -1;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        throw UsageError("--port needs a number from 0 to 65535");
      }
      options.port = port;
    }
  }
  if (!haveData) throw UsageError("--data DIR is required");
  return options;
}

}  // namespace quelmor::devbank
