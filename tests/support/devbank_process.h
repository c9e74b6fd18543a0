#pragma once
// Starts quelmor-devbank for a test, the way other tooling does: with its fixed command line,
// reading the port from its one listening line, and stopping it with SIGTERM.

#include <filesystem>
#include <string>
#include <vector>

namespace quelmor::test {

// The built bank and the source tree (for the scripts), set by CMake.
std::string devbankBinary();
std::filesystem::path sourceDir();

class DevbankProcess {
 public:
  // Starts `quelmor-devbank --data DIR --port PORT` and waits (up to 30 s) for its listening line.
  // Throws std::runtime_error, with the bank's standard error, when it does not come.
  explicit DevbankProcess(std::filesystem::path dataDir, int port = 0);
  ~DevbankProcess();
  DevbankProcess(const DevbankProcess&) = delete;
  DevbankProcess& operator=(const DevbankProcess&) = delete;

  int port() const { return port_; }
  const std::string& listeningLine() const { return line_; }
  std::string baseUrl() const;  // "https://127.0.0.1:PORT/"
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int stop(int signal = 15);
  // What the bank wrote to standard error so far.
  std::string errorOutput() const;

 private:
  std::filesystem::path dataDir_;
  std::filesystem::path errorLog_;
  int pid_ = -1;
  int port_ = 0;
  std::string line_;
};

struct ExitResult {
  int exitCode = -1;
  std::string errorOutput;
};

// Runs the bank with the given arguments until it exits by itself (up to 30 s).
ExitResult runDevbankExpectingExit(const std::vector<std::string>& args);

}  // namespace quelmor::test
