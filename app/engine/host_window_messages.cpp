#include "engine/host_window_messages.h"

namespace quelmor::engine {

namespace {
// The Win32 values, spelled out so that the engine also builds where <windows.h> is absent.
constexpr uint32_t kSizeMessage = 0x0005;  // WM_SIZE
constexpr uintptr_t kSizeMinimised = 1;    // SIZE_MINIMIZED
}  // namespace

std::optional<bool> minimisedStateOf(const QuelmorWindowMessage& message) {
  if (message.message != kSizeMessage) return std::nullopt;
  return message.wparam == kSizeMinimised;
}

}  // namespace quelmor::engine
