#pragma once
// Reports that the desktop session was locked, one of the events that count as the application
// being paused (the other is its window being minimised). Each platform has its own source:
// Windows' session notifications (windows/session_lock_wts, Win32 only), and the session bus's
// screensaver on Linux (linux/session_lock_dbus). The facility lives in the shell, not with the
// Qt-free platform interfaces, because the Linux side needs Qt's D-Bus and its event loop.

#include <functional>
#include <memory>

namespace quelmor {

class SessionLockSource {
 public:
  using Listener = std::function<void()>;

  virtual ~SessionLockSource() = default;

  // The listener runs on the UI thread each time the session locks; it replaces any before it.
  virtual void setListener(Listener listener) = 0;
  // Whether this desktop delivers lock events at all (no session bus, for example, means no).
  virtual bool isAvailable() const = 0;
};

// The source of this platform.
std::unique_ptr<SessionLockSource> platformSessionLockSource();

}  // namespace quelmor
