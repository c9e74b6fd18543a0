#include "devbank_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quelmor::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the bank with stdout to `stdoutFd` (or a pipe end) and stderr into `errorLog`.
int spawnBank(const std::vector<std::string>& args, int stdoutFd,
              const std::filesystem::path& errorLog) {
  std::vector<std::string> argv{devbankBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A test runner may block signals; the bank must start with a clean mask to be stoppable.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits for the child, up to `timeout`; returns its exit code, or -1 (killed when still running).
int waitForExit(int pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string devbankBinary() { return QUELMOR_DEVBANK_BINARY; }
std::filesystem::path sourceDir() { return QUELMOR_SOURCE_DIR; }

DevbankProcess::DevbankProcess(std::filesystem::path dataDir, int port)
    : dataDir_(std::move(dataDir)) {
  errorLog_ = dataDir_;
  errorLog_ += ".stderr.log";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  pid_ =
      spawnBank({"--data", dataDir_.string(), "--port", std::to_string(port)}, fds[1], errorLog_);
  close(fds[1]);

  // Read standard output up to the first line break.
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  std::string out;
  while (out.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  static const std::regex kLine(R"(^quelmor-devbank listening on https://127\.0\.0\.1:(\d+)/$)");
  std::smatch match;
  line_ = out.substr(0, out.find('\n'));
  if (!std::regex_match(line_, match, kLine)) {
    stop(SIGKILL);
    throw std::runtime_error("quelmor-devbank did not report that it listens; stdout: \"" + out +
                             "\"; stderr: " + readFile(errorLog_));
  }
  port_ = std::stoi(match[1]);
}

DevbankProcess::~DevbankProcess() { stop(); }

std::string DevbankProcess::baseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

int DevbankProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int code = waitForExit(pid_, std::chrono::seconds(10));
  pid_ = -1;
  return code;
}

std::string DevbankProcess::errorOutput() const { return readFile(errorLog_); }

ExitResult runDevbankExpectingExit(const std::vector<std::string>& args) {
  char pattern[] = "/tmp/quelmor-devbank-err-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pid = spawnBank(args, devNull, pattern);
  close(devNull);
  ExitResult result;
  result.exitCode = waitForExit(pid, std::chrono::seconds(30));
  result.errorOutput = readFile(pattern);
  unlink(pattern);
  return result;
}

}  // namespace quelmor::test
