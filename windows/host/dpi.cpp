#include "dpi.h"

namespace quelmor::host {

int scaleForDpi(unsigned value, unsigned dpi) {
  // Integer arithmetic truncates exactly as a double product would, without rounding surprises.
  return static_cast<int>(static_cast<unsigned long long>(value) * dpi / 96);
}

bool enableNonClientDpiScalingIfAvailable(HWND window) {
  HMODULE user32 = GetModuleHandleW(L"User32.dll");
  if (!user32) return false;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (!enable) return false;
  enable(window);
  return true;
}

}  // namespace quelmor::host
