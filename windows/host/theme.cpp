/*
 * Reads the user's light or dark setting from the registry and hands it to the window manager
 * through a function pointer shared by the whole process.
 */
#include "theme.h"

#include <dwmapi.h>

namespace quelmor::host {

namespace {
WindowAttributeSetter attributeSetter = &DwmSetWindowAttribute;
}  // namespace

std::optional<DWORD> readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

void applyTheme(HWND window) {
  std::optional<DWORD> light = readAppsUseLightTheme();
  if (!light) return;
  // Any value but 0 sends FALSE, so a window that was dark turns light again.
  BOOL dark = *light == 0 ? TRUE : FALSE;
  attributeSetter(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

void setWindowAttributeSetterForTesting(WindowAttributeSetter setter) {
  // Null puts the real function back.
  attributeSetter = setter ? setter : &DwmSetWindowAttribute;
}

}  // namespace quelmor::host
