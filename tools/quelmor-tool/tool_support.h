#pragma once
// Shared plumbing of quelmor-tool's commands: argument lookup and error reporting.

#include <stdexcept>
#include <string>
#include <vector>

namespace quelmor::tool {

// A usage or input error: printed to standard error, exit code 2 (usage) or 1 (input).
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitCode = 1)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
  // The value after --name; throws a usage error when it is missing.
  std::string required(const std::string& name) const;
  // True when --name is given.
  bool has(const std::string& name) const;
  // Arguments that are not options or option values.
  std::vector<std::string> positional() const;
  // Throws a usage error for any --option not in the allowed list.
  void allowOnly(const std::vector<std::string>& names) const;

 private:
  std::vector<std::string> args_;
};

std::string readAllStdin();
std::string readFile(const std::string& path);

}  // namespace quelmor::tool
