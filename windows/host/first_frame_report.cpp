#include "first_frame_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quelmor::host {

FirstFrameMode FirstFrameModeFrom(const std::string& value) {
  if (value.empty()) return FirstFrameMode::off;
  if (value == "exit") return FirstFrameMode::reportAndExit;
  return FirstFrameMode::report;
}

FirstFrameMode FirstFrameModeFromEnvironment() {
  const char* value = std::getenv("QUELMOR_FIRST_FRAME");
  return FirstFrameModeFrom(value ? value : "");
}

std::string FirstFrameLine(std::int64_t monotonic_ns) {
  return "quelmor-first-frame " + std::to_string(monotonic_ns) + "\n";
}

void WriteFirstFrameLine() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  const std::string line = FirstFrameLine(now);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace quelmor::host
