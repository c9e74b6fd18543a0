/*
 * Subscribes to the screensaver's lock signal on the session bus and passes each activation to the
 * listener.
 */
#include "shell/platform/linux/session_lock_dbus.h"

#include <QDBusConnection>

namespace quelmor {

DbusSessionLockSource::DbusSessionLockSource() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Any sender and path: the screensaver service may start after the program.
  for (const char* interface : {kFreedesktopInterface, kGnomeInterface}) {
    // One successful subscription is enough to make the source available; both are attempted
    // either way.
    subscribed_ |= bus.connect(QString(), QString(), QString::fromLatin1(interface),
                               QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
  }
}

void DbusSessionLockSource::activeChanged(bool active) {
  // ActiveChanged(false), sent when the screensaver ends, is ignored.
  if (active && listener_) listener_();
}

std::unique_ptr<SessionLockSource> platformSessionLockSource() {
  return std::make_unique<DbusSessionLockSource>();
}

}  // namespace quelmor
