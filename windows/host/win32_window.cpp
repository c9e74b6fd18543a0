#include "win32_window.h"

#include "dpi.h"
#include "platform/engine/quelmor_engine.h"
#include "theme.h"

namespace quelmor::host {

namespace {

constexpr int kIconResource = 101;

// Process-wide: the live window objects and whether the class is registered.
int liveWindowObjects = 0;
bool windowClassRegistered = false;

}  // namespace

Win32Window::Win32Window() { ++liveWindowObjects; }

Win32Window::~Win32Window() {
  --liveWindowObjects;
  destroy();
}

const wchar_t* Win32Window::className() { return L"QUELMOR_HOST_WINDOW"; }
bool Win32Window::classRegistered() { return windowClassRegistered; }
int Win32Window::liveWindowCount() { return liveWindowObjects; }

void Win32Window::registerClassOnce() {
  if (windowClassRegistered) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &Win32Window::windowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className();
  // A class left registered by an earlier unregistration that failed is still usable.
  windowClassRegistered =
      RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void Win32Window::unregisterClassIfUnused() {
  if (liveWindowObjects > 0 || !windowClassRegistered) return;
  // Fails while a window of the class is still being destroyed; the flag then stays set so that
  // the next call, after the window is gone, unregisters it.
  if (UnregisterClassW(className(), GetModuleHandleW(nullptr))) windowClassRegistered = false;
}

bool Win32Window::create(const std::wstring& title, Point origin, Size size) {
  destroy();
  registerClassOnce();

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const unsigned dpi =
      QuelmorEngineGetDpiForMonitor(reinterpret_cast<QuelmorNativeMonitor>(monitor));

  // WS_OVERLAPPEDWINDOW without WS_VISIBLE: the window stays hidden until the first frame.
  HWND window = CreateWindowExW(0, className(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                scaleForDpi(origin.x, dpi), scaleForDpi(origin.y, dpi),
                                scaleForDpi(size.width, dpi), scaleForDpi(size.height, dpi),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  applyTheme(window);
  return onCreate();
}

bool Win32Window::show() { return ShowWindow(windowHandle_, SW_SHOWNORMAL); }

void Win32Window::destroy() {
  onDestroy();
  if (windowHandle_) {
    HWND window = windowHandle_;
    windowHandle_ = nullptr;
    DestroyWindow(window);
  }
  unregisterClassIfUnused();
}

Win32Window* Win32Window::fromHandle(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->windowHandle_ = window;
    enableNonClientDpiScalingIfAvailable(window);
  } else if (Win32Window* self = fromHandle(window)) {
    return self->messageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The window is going: detach this object so that late messages reach no dead object.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      windowHandle_ = nullptr;
      destroy();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT area = clientArea();
      if (childContent_) {
        MoveWindow(childContent_, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      // The keyboard belongs to the content, whichever way the host window got it.
      if (childContent_) SetFocus(childContent_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applyTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::onCreate() { return true; }

void Win32Window::onDestroy() {}

void Win32Window::setChildContent(HWND content) {
  childContent_ = content;
  // The content arrives as a top-level window: only a WS_CHILD window can hold the keyboard
  // focus inside its parent, so keys typed into the host reach the content.
  LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  SetWindowLongPtrW(content, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
  SetParent(content, windowHandle_);
  RECT area = clientArea();
  MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(childContent_);
}

RECT Win32Window::clientArea() const {
  RECT area{};
  if (windowHandle_) GetClientRect(windowHandle_, &area);
  return area;
}

}  // namespace quelmor::host
