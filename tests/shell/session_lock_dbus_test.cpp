// The Linux session lock source on a private session bus: the screensaver's ActiveChanged(true)
// (freedesktop and GNOME interfaces, from any sender) calls the listener; ActiveChanged(false)
// and other interfaces do not.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

#include "shell/platform/linux/session_lock_dbus.h"

using namespace quelmor;

// Starts a private dbus-daemon and plays the screensaver on it: signals go out over a connection
// of their own, and DbusSessionLockSource answers them by calling a listener that counts.
// initTestCase has to come first, since it stores the address the sender connects to and puts it
// into the environment, where Qt looks when it opens the session bus. The signals arrive through
// the event loop, so the test waits for each count instead of reading it at once.
class SessionLockDbusTest : public QObject {
  Q_OBJECT

 private:
  QProcess bus_;
  QString address_;

  void emitActiveChanged(const char* interface, const char* path, bool active) {
    QDBusConnection sender = QDBusConnection::connectToBus(address_, QStringLiteral("screensaver"));
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("ActiveChanged"));
    signal << active;
    QVERIFY(sender.send(signal));
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      QSKIP("dbus-daemon is not installed");
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    QVERIFY(bus_.waitForStarted());
    // canReadLine() holds only once the whole address line has arrived; until then each round
    // waits up to 100 ms for output, for 10 s in all.
    QVERIFY(QTest::qWaitFor([this] { return bus_.canReadLine() || bus_.waitForReadyRead(100); },
                            10000));
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
    // Before anything in this process asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
  }

  void aLockCallsTheListenerAndAnUnlockDoesNot() {
    DbusSessionLockSource source;
    QVERIFY(source.isAvailable());
    int locks = 0;
    source.setListener([&] { ++locks; });
    // Sent first on purpose: if an unlock counted too, the total would end at 3 and the last
    // comparison with 2 would fail.
    emitActiveChanged(DbusSessionLockSource::kFreedesktopInterface, "/org/freedesktop/ScreenSaver",
                      false);
    emitActiveChanged(DbusSessionLockSource::kFreedesktopInterface, "/org/freedesktop/ScreenSaver",
                      true);
    QTRY_COMPARE(locks, 1);
    emitActiveChanged(DbusSessionLockSource::kGnomeInterface, "/org/gnome/ScreenSaver", true);
    QTRY_COMPARE(locks, 2);
    emitActiveChanged("org.example.Other", "/org/example/Other", true);
    // No call is expected, so there is no count to wait for; the event loop turns for 100 ms to
    // give a wrongly matched signal time to arrive.
    QTest::qWait(100);
    QCOMPARE(locks, 2);
  }

  void cleanupTestCase() {
    bus_.terminate();
    bus_.waitForFinished(5000);
  }
};

QTEST_GUILESS_MAIN(SessionLockDbusTest)
#include "session_lock_dbus_test.moc"
