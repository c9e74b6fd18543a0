#pragma once
// Linux: the session bus's screensaver says "ActiveChanged(true)" when the screen locks
// (org.freedesktop.ScreenSaver, and org.gnome.ScreenSaver on GNOME). Without a session bus or a
// screensaver service nothing is reported.

#include <QObject>

#include "shell/platform/session_lock_source.h"

namespace quelmor {

class DbusSessionLockSource : public QObject, public SessionLockSource {
  Q_OBJECT

 public:
  DbusSessionLockSource();

  void setListener(Listener listener) override { listener_ = std::move(listener); }
  bool isAvailable() const override { return subscribed_; }

  static constexpr const char* kFreedesktopInterface = "org.freedesktop.ScreenSaver";
  static constexpr const char* kGnomeInterface = "org.gnome.ScreenSaver";

 private slots:
  void activeChanged(bool active);

 private:
  Listener listener_;
  bool subscribed_ = false;
};

}  // namespace quelmor
