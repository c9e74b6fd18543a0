#pragma once
// The title bar follows the user's application theme: dark exactly when "AppsUseLightTheme" is 0.

#include <windows.h>

#include <optional>

namespace quelmor::host {

// The desktop window manager's immersive dark mode attribute.
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// "AppsUseLightTheme" of the current user as a 32-bit number, or nothing when it is missing or of
// another type.
std::optional<DWORD> readAppsUseLightTheme();

// Sets the window's dark mode attribute from the user's setting; changes nothing when the setting
// cannot be read.
void applyTheme(HWND window);

// The function that sets a window attribute (DwmSetWindowAttribute); tests put a recorder here
// because Wine's desktop window manager keeps no attributes to read back.
using WindowAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
void setWindowAttributeSetterForTesting(WindowAttributeSetter setter);

}  // namespace quelmor::host
