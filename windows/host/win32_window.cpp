#include "win32_window.h"

#include "dpi.h"
#include "platform/engine/quelmor_engine.h"
#include "theme.h"

namespace quelmor::host {

namespace {

constexpr int kIconResource = 101;

// Process-wide: the live window objects and whether the class is registered.
int g_live_windows = 0;
bool g_class_registered = false;

}  // namespace

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window() {
  --g_live_windows;
  Destroy();
}

const wchar_t* Win32Window::ClassName() { return L"QUELMOR_HOST_WINDOW"; }
bool Win32Window::ClassRegistered() { return g_class_registered; }
int Win32Window::LiveWindowCount() { return g_live_windows; }

void Win32Window::RegisterClassOnce() {
  if (g_class_registered) return;
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &Win32Window::WndProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kIconResource));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = nullptr;
  window_class.lpszMenuName = nullptr;
  window_class.lpszClassName = ClassName();
  // A class left registered by an earlier unregistration that failed is still usable.
  g_class_registered =
      RegisterClassW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void Win32Window::UnregisterClassIfUnused() {
  if (g_live_windows > 0 || !g_class_registered) return;
  // Fails while a window of the class is still being destroyed; the flag then stays set so that
  // the next call, after the window is gone, unregisters it.
  if (UnregisterClassW(ClassName(), GetModuleHandleW(nullptr))) g_class_registered = false;
}

bool Win32Window::Create(const std::wstring& title, Point origin, Size size) {
  Destroy();
  RegisterClassOnce();

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const unsigned dpi =
      QuelmorEngineGetDpiForMonitor(reinterpret_cast<QuelmorNativeMonitor>(monitor));

  // WS_OVERLAPPEDWINDOW without WS_VISIBLE: the window stays hidden until the first frame.
  HWND window = CreateWindowExW(0, ClassName(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                ScaleForDpi(origin.x, dpi), ScaleForDpi(origin.y, dpi),
                                ScaleForDpi(size.width, dpi), ScaleForDpi(size.height, dpi),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplyTheme(window);
  return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL); }

void Win32Window::Destroy() {
  OnDestroy();
  if (window_handle_) {
    HWND window = window_handle_;
    window_handle_ = nullptr;
    DestroyWindow(window);
  }
  UnregisterClassIfUnused();
}

Win32Window* Win32Window::FromHandle(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_handle_ = window;
    EnableNonClientDpiScalingIfAvailable(window);
  } else if (Win32Window* self = FromHandle(window)) {
    return self->MessageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The window is going: detach this object so that late messages reach no dead object.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT area = GetClientArea();
      if (child_content_) {
        MoveWindow(child_content_, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      // The keyboard belongs to the content, whichever way the host window got it.
      if (child_content_) SetFocus(child_content_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::SetChildContent(HWND content) {
  child_content_ = content;
  // The content arrives as a top-level window: only a WS_CHILD window can hold the keyboard
  // focus inside its parent, so keys typed into the host reach the content.
  LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  SetWindowLongPtrW(content, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
  SetParent(content, window_handle_);
  RECT area = GetClientArea();
  MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() const {
  RECT area{};
  if (window_handle_) GetClientRect(window_handle_, &area);
  return area;
}

}  // namespace quelmor::host
