#pragma once
// Windows: a message-only window of its own registered for the session's notifications
// (WTSRegisterSessionNotification, this session only); WM_WTSSESSION_CHANGE with WTS_SESSION_LOCK
// calls the listener. The thread's message loop (the program's UI thread) delivers the messages.

#include <windows.h>

#include "shell/platform/session_lock_source.h"

namespace quelmor {

class WtsSessionLockSource : public SessionLockSource {
 public:
  WtsSessionLockSource();
  ~WtsSessionLockSource() override;
  WtsSessionLockSource(const WtsSessionLockSource&) = delete;
  WtsSessionLockSource& operator=(const WtsSessionLockSource&) = delete;

  void setListener(Listener listener) override { listener_ = std::move(listener); }
  bool isAvailable() const override { return registered_; }

  // The window that receives the notifications (tests send it messages).
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Listener listener_;
  HWND window_ = nullptr;
  bool registered_ = false;
};

}  // namespace quelmor
