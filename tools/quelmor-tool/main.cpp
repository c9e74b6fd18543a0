// quelmor-tool: checks a token service's side of the protocol against this client's core.
// Every command prints its result on one line to standard output and exits 0, or prints a clear
// error to standard error and exits non-zero.

#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/openssl_start.h"
#include "protocol/config/asset_loader.h"
#include "tool_commands.h"
#include "tool_support.h"

namespace quelmor::tool {

std::string Args::required(const std::string& name) const {
  for (std::size_t i = 0; i + 1 < args_.size(); ++i) {
    if (args_[i] == name) return args_[i + 1];
  }
  throw ToolError("missing " + name + " VALUE", 2);
}

bool Args::has(const std::string& name) const {
  for (const auto& arg : args_) {
    if (arg == name) return true;
  }
  return false;
}

std::vector<std::string> Args::positional() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (args_[i].rfind("--", 0) == 0) {
      ++i;  // skip the option's value
      continue;
    }
    out.push_back(args_[i]);
  }
  return out;
}

void Args::allowOnly(const std::vector<std::string>& names) const {
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (args_[i].rfind("--", 0) != 0) continue;
    bool known = false;
    for (const auto& n : names) known = known || n == args_[i];
    if (!known) throw ToolError("unknown option " + args_[i], 2);
    if (i + 1 >= args_.size()) throw ToolError("missing value after " + args_[i], 2);
    ++i;
  }
}

std::string readAllStdin() {
  std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return data;
}

std::string readFile(const std::string& path) {
  try {
    return readFileBytes(path);
  } catch (const std::exception&) {
    throw ToolError("cannot read " + path);
  }
}

}  // namespace quelmor::tool

namespace {

#ifndef QUELMOR_VERSION
#error "QUELMOR_VERSION must be defined by the build"
#endif

constexpr const char* kUsage =
    "usage: quelmor-tool COMMAND [OPTIONS]\n"
    "  quelmor-tool code --secrets FILE --ms MS --digits N\n"
    "  quelmor-tool sign < MAP.json\n"
    "  quelmor-tool encrypt --secrets FILE --date ISO8601 < MAP.json\n"
    "  quelmor-tool decrypt --secrets FILE < ENVELOPE.json\n"
    "  quelmor-tool box dump (--key-file KEYFILE | --key - | --key KEY) FILE\n"
    "  quelmor-tool box put (--key-file KEYFILE | --key - | --key KEY) --dir DIR < USER.json\n"
    "  quelmor-tool verify-signature --publisher NAME FILE\n"
    "  quelmor-tool COMMAND --help   what COMMAND does and takes\n"
    "  quelmor-tool --help | --version\n"
    "Each command prints its result on standard output and exits 0; errors go to standard\n"
    "error with exit code 1 (bad input) or 2 (bad command line).\n";

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmor::tool;
  // Before anything touches OpenSSL: no configuration file is ever read.
  try {
    quelmor::startOpenSslWithoutConfiguration();
  } catch (const std::exception& e) {
    std::cerr << "quelmor-tool: " << e.what() << "\n";
    return 1;
  }
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  if (asksForHelp(command) || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "quelmor-tool " << QUELMOR_VERSION << "\n";
    return 0;
  }
  std::vector<std::string> rest(argv + 2, argv + argc);
  const auto& commands = toolCommands();
  auto it = commands.find(command);
  if (it == commands.end()) {
    std::cerr << "quelmor-tool: unknown command '" << command << "'\n" << kUsage;
    return 2;
  }
  for (const auto& arg : rest) {
    if (asksForHelp(arg)) {
      std::cout << it->second.usage;
      return 0;
    }
  }
  try {
    return it->second.run(Args(rest));
  } catch (const ToolError& e) {
    std::cerr << "quelmor-tool " << command << ": " << e.what() << "\n";
    if (e.exitCode() == 2) std::cerr << it->second.usage;
    return e.exitCode();
  } catch (const std::exception& e) {
    std::cerr << "quelmor-tool " << command << ": " << e.what() << "\n";
    return 1;
  }
}
