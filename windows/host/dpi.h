#pragma once
// Logical units to physical pixels, and the title-bar scaling of older Windows 10 builds.

#include <windows.h>

namespace quelmor::host {

// `value` scaled by dpi / 96 and truncated toward zero (120 DPI: 10 -> 12, 1280 -> 1600).
int scaleForDpi(unsigned value, unsigned dpi);

// Calls "EnableNonClientDpiScaling" from User32.dll when this Windows has it, so that the title
// bar follows the DPI; returns whether it was found.
bool enableNonClientDpiScalingIfAvailable(HWND window);

}  // namespace quelmor::host
