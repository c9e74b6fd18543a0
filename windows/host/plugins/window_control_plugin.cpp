// Window control: the application's window options (fixed client size, title, centred on the
// display that holds the mouse pointer), show, focus and close, applied to the host's top-level
// window.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

namespace quelmor::plugins {
namespace {

// GetDpiForWindow exists only on newer Windows 10 releases and later, so it is looked up at run
// time; a direct import would keep the library from loading on older systems. Without it, or when
// it returns 0, 96 is used, which means no scaling.
unsigned dpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  auto get = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"User32.dll"), "GetDpiForWindow")));
  unsigned dpi = get ? get(window) : 0;
  return dpi ? dpi : 96;
}

// Looks the window up anew for each message and throws when there is none, so the handlers can use
// the result without a null check.
HWND requireWindow(QuelmorPluginRegistrarRef registrar) {
  HWND window = topLevelWindowOf(registrar);
  if (!window) throw std::runtime_error("no top-level window");
  return window;
}

// Width and height are the client area's size at 96 DPI. Both are read and checked before the
// window is touched, so a missing or non-positive size leaves it unchanged. The style is set
// before the frame is measured, because the outer size depends on it.
nlohmann::json applyOptions(HWND window, const nlohmann::json& message) {
  const int width = message.at("width").get<int>();
  const int height = message.at("height").get<int>();
  if (width <= 0 || height <= 0) return failure("size must be positive");
  const bool resizable = message.value("resizable", true);

  // Leave maximised or minimised state before the fixed settings apply.
  if (IsZoomed(window) || IsIconic(window)) ShowWindow(window, SW_RESTORE);

  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (resizable) {
    style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  } else {
    style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  SetWindowLongPtrW(window, GWL_STYLE, style);
  if (message.contains("title")) {
    const std::optional<std::wstring> title = utf16FromUtf8(message["title"].get<std::string>());
    if (!title) throw std::runtime_error("text is not UTF-8");
    SetWindowTextW(window, title->c_str());
  }

  const unsigned dpi = dpiOf(window);
  // At 144 DPI a width of 400 becomes 400 * 144 / 96 = 600 pixels.
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), 96),
             MulDiv(height, static_cast<int>(dpi), 96)};
  // Grows the client rectangle to the outer one. Left and top usually turn negative, so the size
  // is taken as a difference below.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;

  POINT pointer{};
  GetCursorPos(&pointer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // The work area's own origin counts, as a second display rarely starts at 0: with an area from
  // 1920 to 3840 and a frame 800 wide, x is 1920 + (1920 - 800) / 2 = 2480.
  const int x = area.left + (area.right - area.left - frameWidth) / 2;
  const int y = area.top + (area.bottom - area.top - frameHeight) / 2;
  // SWP_FRAMECHANGED makes Windows recompute the frame; without it the style set above might not
  // show.
  SetWindowPos(window, nullptr, x, y, frameWidth, frameHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return {{"ok", true}};
}

// Reports physical pixels, not the 96 DPI units that applyOptions takes. A client rectangle starts
// at 0,0, so its right and bottom are its size. The title is cut to 255 UTF-16 units.
nlohmann::json bounds(HWND window) {
  RECT frame{}, client{};
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  // With -1 as input length the count includes the terminating zero: "Abc" gives 4, and the string
  // gets 3 characters.
  const int length = WideCharToMultiByte(CP_UTF8, 0, title, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8.data(), length, nullptr, nullptr);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  return {{"ok", true},
          {"x", frame.left},
          {"y", frame.top},
          {"width", frame.right - frame.left},
          {"height", frame.bottom - frame.top},
          {"clientWidth", client.right},
          {"clientHeight", client.bottom},
          {"title", utf8},
          {"resizable", (style & WS_THICKFRAME) != 0},
          {"visible", IsWindowVisible(window) != FALSE}};
}

}  // namespace
}  // namespace quelmor::plugins

extern "C" void WindowControlPluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(
      registrar, QUELMOR_CHANNEL_WINDOW_CONTROL,
      {
          {"applyOptions",
           [registrar](const nlohmann::json& m) {
             return applyOptions(requireWindow(registrar), m);
           }},
          {"show",
           [registrar](const nlohmann::json&) {
             ShowWindow(requireWindow(registrar), SW_SHOW);
             return nlohmann::json{{"ok", true}};
           }},
          {"focus",
           [registrar](const nlohmann::json&) {
             HWND window = requireWindow(registrar);
             SetForegroundWindow(window);
             SetFocus(window);
             return nlohmann::json{{"ok", true}};
           }},
          {"close",
           [registrar](const nlohmann::json&) {
             // Posted, not sent, so the handler does not wait for the window to process WM_CLOSE.
             PostMessageW(requireWindow(registrar), WM_CLOSE, 0, 0);
             return nlohmann::json{{"ok", true}};
           }},
          {"bounds",
           [registrar](const nlohmann::json&) { return bounds(requireWindow(registrar)); }},
      });
}
