#include "first_frame_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quelmor::host {

FirstFrameMode firstFrameModeFrom(const std::string& value) {
  if (value.empty()) return FirstFrameMode::off;
  if (value == "exit") return FirstFrameMode::reportAndExit;
  return FirstFrameMode::report;
}

FirstFrameMode firstFrameModeFromEnvironment() {
  const char* value = std::getenv("QUELMOR_FIRST_FRAME");
  return firstFrameModeFrom(value ? value : "");
}

std::string firstFrameLine(std::int64_t monotonicNs) {
  return "quelmor-first-frame " + std::to_string(monotonicNs) + "\n";
}

void writeFirstFrameLine() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  const std::string line = firstFrameLine(now);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace quelmor::host
