#include "theme.h"

#include <dwmapi.h>

namespace quelmor::host {

namespace {
WindowAttributeSetter g_setter = &DwmSetWindowAttribute;
}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

void ApplyTheme(HWND window) {
  std::optional<DWORD> light = ReadAppsUseLightTheme();
  if (!light) return;
  BOOL dark = *light == 0 ? TRUE : FALSE;
  g_setter(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

void SetWindowAttributeSetterForTesting(WindowAttributeSetter setter) {
  g_setter = setter ? setter : &DwmSetWindowAttribute;
}

}  // namespace quelmor::host
