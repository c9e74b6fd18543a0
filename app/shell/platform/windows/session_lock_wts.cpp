/*
 * Owns a message-only window through which Windows reports session locks. The constructor
 * registers the window class, creates the window and asks for this session's notifications,
 * stopping at the first step that fails, so a failure leaves a source that exists but is
 * unavailable. The window keeps a pointer to its source in its user data, and windowProc uses it
 * to reach the listener.
 */
#include "shell/platform/windows/session_lock_wts.h"

#include <wtsapi32.h>

#include <string>

#include "platform/debug_output.h"

namespace quelmor {

namespace {

constexpr wchar_t kWindowClass[] = L"QuelmorSessionLockWatcher";

ATOM registerWindowClass(WNDPROC procedure) {
  // Runs once per process, so later sources reuse the class instead of failing to register it
  // again; a failure (atom 0) is kept as well.
  static const ATOM atom = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass);
  }();
  return atom;
}

}  // namespace

WtsSessionLockSource::WtsSessionLockSource() {
  if (!registerWindowClass(&WtsSessionLockSource::windowProc)) {
    platform::writeDebugLine("Session lock: window class not registered, error " +
                             std::to_string(GetLastError()));
    return;
  }
  // A message-only window: never shown, not enumerated, but it gets the session's notifications.
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!window_) {
    platform::writeDebugLine("Session lock: window not created, error " +
                             std::to_string(GetLastError()));
    return;
  }
  registered_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
  if (!registered_) {
    platform::writeDebugLine("Session lock: notifications not registered, error " +
                             std::to_string(GetLastError()));
  }
}

WtsSessionLockSource::~WtsSessionLockSource() {
  if (!window_) return;
  if (registered_) WTSUnRegisterSessionNotification(window_);
  // Cleared first because DestroyWindow still sends messages to windowProc, which must not find a
  // source that is going away.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK WtsSessionLockSource::windowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // WM_NCCREATE arrives while CreateWindowExW is still running and carries the `this` given as
    // its last argument. It then goes on to DefWindowProcW, whose result lets the creation
    // continue.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_WTSSESSION_CHANGE && wParam == WTS_SESSION_LOCK) {
    auto* source =
        reinterpret_cast<WtsSessionLockSource*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (source && source->listener_) source->listener_();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::unique_ptr<SessionLockSource> platformSessionLockSource() {
  return std::make_unique<WtsSessionLockSource>();
}

}  // namespace quelmor
