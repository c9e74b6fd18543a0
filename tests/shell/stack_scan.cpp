// The stack scan: a function whose large local array lies where the frames of the calls before it
// lay, read as it was found. Every function here stays out of line, so that each call starts at
// the caller's frame.

#include "stack_scan.h"

#include <string.h>

#include <cstddef>

namespace quelmor::test {

namespace {

constexpr std::size_t kSpan = 256 * 1024;

// Leaves a copy of `bytes` in a frame of its own, as a careless reader would.
[[gnu::noinline]] void leaveOnStack(std::string_view bytes) {
  char buffer[4096];
  memcpy(buffer, bytes.data(), bytes.size() < sizeof buffer ? bytes.size() : sizeof buffer);
  asm volatile("" : : "r"(buffer) : "memory");
}

}  // namespace

[[gnu::noinline]] void clearStackBelow() {
  char area[kSpan];
  memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

[[gnu::noinline]] bool stackBelowHolds(std::string_view bytes) {
  char area[kSpan];
  // The compiler must take the array's bytes as they are: whatever the calls before left there.
  asm volatile("" : : "r"(area) : "memory");
  return memmem(area, sizeof area, bytes.data(), bytes.size()) != nullptr;
}

[[gnu::noinline]] bool stackScanAvailable() {
  constexpr std::string_view kProbe = "stack-scan-probe-6b1f0c";
  clearStackBelow();
  leaveOnStack(kProbe);
  return stackBelowHolds(kProbe);
}

}  // namespace quelmor::test
