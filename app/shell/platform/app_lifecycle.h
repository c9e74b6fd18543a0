#pragma once
// The application's "paused" notification on the desktop: the program's window was minimised,
// or the desktop session was locked (the platform's SessionLockSource). Screens that must end
// when the user walks away (the home screen) connect to paused() while they exist.

#include <QObject>

#include <memory>

#include "shell/platform/session_lock_source.h"

namespace quelmor {

class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  // The process-wide instance, made on first use with this platform's session lock source. It
  // lives until the process ends.
  static AppLifecycle& instance();

  // Replaces the session lock source (tests give one they can trigger).
  void setSessionLockSource(std::unique_ptr<SessionLockSource> source);
  SessionLockSource* sessionLockSource() const { return lockSource_.get(); }

  // Announces that the application is paused.
  void reportPaused();

  // The state of a window Qt does not own (the Windows host's top-level window, whose child the
  // application's root widget is): becoming minimised pauses the application.
  void reportHostWindowMinimised(bool minimised);

 signals:
  void paused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppLifecycle();

  std::unique_ptr<SessionLockSource> lockSource_;
  bool hostMinimised_ = false;
};

}  // namespace quelmor
