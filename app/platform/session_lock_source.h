#pragma once
// Reports that the desktop session was locked, one of the events that count as the application
// being paused (the other is its window being minimised). Each platform has its own source:
// Windows' session notifications, and the session bus's screensaver on Linux.

#include <functional>
#include <memory>

namespace quelmor::platform {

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
std::unique_ptr<SessionLockSource> createSessionLockSource();

}  // namespace quelmor::platform
