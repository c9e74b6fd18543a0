// The Linux host: one clear message box and a non-zero exit code when start-up fails, including
// when another copy of the program already holds the record store.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "asset_root.h"
#include "host_runner.h"
#include "shell_test_support.h"

using namespace quelmor;

namespace {

// Reads and closes the message boxes that appear while `run` runs.
struct MessageBoxWatcher {
  // One entry for each box closed: its text, a line break, then its informative text. The tests
  // match against this joined form.
  QStringList texts;
  QTimer timer;

  MessageBoxWatcher() {
    // A modal message box blocks its caller but runs an event loop of its own, so this timer keeps
    // firing while runHost waits.
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text() + "\n" + box->informativeText();
        // Without this the box would stay open and runHost would never return.
        box->accept();
      }
    });
    timer.start();
  }
};

}  // namespace

class HostTest : public QObject {
  Q_OBJECT

 private slots:
  // Reset on both sides of each test, so that neither an earlier test nor this one leaves process
  // state behind for the next.
  void init() { test::resetProcessState(); }
  void cleanup() { test::resetProcessState(); }

  void failureTextSaysWhatFailed() {
    // The text of a StartupFailure is shown unchanged, while another exception gets a lead-in:
    // "boom" becomes "An unexpected error stopped the start: boom".
    QCOMPARE(startupFailureText(StartupFailure(StartupStep::environmentFile,
                                               "The environment file \".env\" is empty.")),
             QStringLiteral("The environment file \".env\" is empty."));
    QCOMPARE(startupFailureText(std::runtime_error("boom")),
             QStringLiteral("An unexpected error stopped the start: boom"));
  }

  void assetRootComesFromTheVariableOrBesideTheExecutable() {
    {
      // The variable wins over the executable's folder and is taken as it stands; only the
      // fallback below appends "data".
      test::ScopedEnv variable("QUELMOR_ASSET_DIR", "/opt/quelmor-assets");
      QCOMPARE(resolveAssetRoot("/usr/bin"), std::filesystem::path("/opt/quelmor-assets"));
    }
    // The test run's own environment may set the variable, which would hide the fallback.
    qunsetenv("QUELMOR_ASSET_DIR");
    QCOMPARE(resolveAssetRoot("/usr/lib/quelmor"), std::filesystem::path("/usr/lib/quelmor/data"));
  }

  void missingEnvironmentFileShowsOneMessageAndFails() {
    test::TempAssetRoot assets(std::nullopt);
    MessageBoxWatcher watcher;
    StartupOptions options;
    options.assetRoot = assets.path();
    // Opening the store does nothing here, so the failure must come from the environment file.
    options.openRecordStore = [] {};
    const int code = runHost(*qApp, options);
    QCOMPARE(code, kStartupFailedExitCode);
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY(watcher.texts.first().startsWith("quelmor could not start.\n"));
    QVERIFY2(watcher.texts.first().contains("The environment file \".env\" is missing"),
             qPrintable(watcher.texts.first()));
  }

  // A running copy of the program holds the record store; a second start fails with a message
  // that says so.
  void secondCopyIsRefused() {
    test::TempHome home;
    test::TempAssetRoot assets(std::string("prod_base_url=https://127.0.0.1:9/\n"));
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : home.environment()) {
      // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
      environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
    }
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUELMOR_ASSET_DIR", QString::fromStdString(assets.path().string()));
    first.setProcessEnvironment(environment);
    first.start(QUELMOR_HOST_EXE, {});
    QVERIFY(first.waitForStarted());
    const QString lockFile = home.path() + "/Documents/user.lock";
    // The lock file shows that the first copy has reached its record store. After a short pause it
    // must still be running, or nothing would hold the store against the second start.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile), 20000);
    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);

    MessageBoxWatcher watcher;
    // openRecordStore keeps its default here, unlike in the test above, so that the second start
    // meets the first copy's lock.
    StartupOptions options;
    options.assetRoot = assets.path();
    const int code = runHost(*qApp, options);
    // Ended before the checks, since a failing QCOMPARE returns from the test at once.
    first.kill();
    first.waitForFinished();

    QCOMPARE(code, kStartupFailedExitCode);
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY2(
        watcher.texts.first().contains("Another running copy of quelmor has the record store open"),
        qPrintable(watcher.texts.first()));
  }
};

QTEST_MAIN(HostTest)
#include "host_test.moc"
