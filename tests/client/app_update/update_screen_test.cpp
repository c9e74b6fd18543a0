// The update screen against development banks started by the test: the forced and optional
// screens, the download with and without a known size, failed, cut and oversized downloads, the
// fresh private folder of each download, installers that fail the signature check (never
// started), a check that keeps the screen drawing, Update Now ignored until the flow has ended,
// and a verified installer run through Wine with "/SILENT" "/NORESTART" in the download's folder,
// after whose exit the installer is removed and the program closes.

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <memory>

#include "application/diagnostic_logging.h"
#include "base/overloaded.h"
#include "client/app_update/app_update_screen.h"
#include "client/app_update/installer_build_settings.h"
#include "client/route_screens.h"
#include "devbank_process.h"
#include "net_test_support.h"
#include "platform/diagnostic_log.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/snack_bar.h"
#include "router_window.h"
#include "running_bank.h"
#include "screenshot_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "signing_fixtures.h"
#include "temp_folder.h"
#include "trusted_ca.h"
#include "wine.h"

namespace quelmor::test {

namespace fs = std::filesystem;
using update::AppUpdateScreen;

namespace {

QStringList& updateLog() {
  static QStringList lines;
  return lines;
}

QtMessageHandler previousHandler = nullptr;

void captureUpdateLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (context.category && QByteArray(context.category) == "quelmor.update") updateLog() << text;
  if (previousHandler) previousHandler(type, context, text);
}

bool hasLineStarting(const QString& prefix) {
  for (const QString& line : updateLog()) {
    if (line.startsWith(prefix)) return true;
  }
  return false;
}

// What one screen went through.
struct Watch {
  QStringList states;
  std::vector<double> progress;

  void follow(update::InstallerUpdateCubit* cubit) {
    using namespace update;
    QObject::connect(
        cubit, &InstallerUpdateCubit::stateChanged, cubit, [this](const InstallerUpdateState& s) {
          std::visit(Overloaded{
                         [this](const InstallerDownloading& d) {
                           states << "downloading";
                           progress.push_back(d.downloadProgress);
                         },
                         [this](const InstallerDownloadFailed&) { states << "failed"; },
                         [this](const InstallerInstalling&) { states << "installing"; },
                         [this](const InstallerReady&) { states << "ready"; },
                     },
                     s);
        });
  }
  bool waitFor(const QString& state, int count = 1, int timeoutMs = kNetworkTimeoutMs) {
    return QTest::qWaitFor([&] { return states.count(state) >= count; }, timeoutMs);
  }
};

// An update screen in a window like the program's, its states followed.
struct ShownScreen {
  AppUpdateScreen* screen;
  std::unique_ptr<QWidget> window;
  Watch watch;

  ShownScreen(bool forced, update::InstallerUpdateCubit::Dependencies dependencies)
      : screen(new AppUpdateScreen(forced, std::move(dependencies))), window(windowWith(screen)) {
    watch.follow(screen->cubit());
  }
  void pressUpdateNow() const { QTest::mouseClick(screen->updateNowButton(), Qt::LeftButton); }
};

platform::SignatureVerdict refusedForTheTest() {
  platform::SignatureVerdict verdict;
  verdict.reason = "refused by the test";
  return verdict;
}

platform::SignatureVerdict trustedForTheTest() {
  platform::SignatureVerdict verdict;
  verdict.trusted = true;
  return verdict;
}

}  // namespace

class UpdateScreenTest : public QObject {
  Q_OBJECT

 private:
  TempFolder tmp_;
  std::unique_ptr<RunningBank> bank_;
  std::unique_ptr<TrustedCa> testCaTrusted_;
  std::unique_ptr<devbank::DevCa> testCa_;
  fs::path temp_;
  std::unique_ptr<AssetRootScope> pictures_;

  // The one download folder the flow left (the installer's notes keep it), or nothing.
  fs::path onlyFolder() const {
    const std::vector<fs::path> folders = downloadFolders(temp_);
    return folders.size() == 1 ? folders.front() : fs::path();
  }

  update::InstallerUpdateCubit::Dependencies platformFor(const std::string& baseUrl) const {
    update::InstallerUpdateCubit::Dependencies p;
    p.baseApiUrl = [baseUrl] { return baseUrl; };
    return p;
  }

  // A file of this test's own CA (trusted for the test), signed for `publisher`.
  std::string signedByTestCa(const std::string& publisher, const char* name) {
    const fs::path out = tmp_ / "signed" / name;
    signInstaller(*testCa_, publisher, unsignedInstaller(), out, tmp_.path());
    return readAll(out);
  }

  // The update screen as the router shows it, in a window like the program's (a new registry
  // holding the route table).
  static AppUpdateScreen* routedUpdateScreen(bool forced, std::unique_ptr<QWidget>& window) {
    locator().reset();
    registerRoutedAppRouter();
    auto* outlet = new QStackedWidget();
    window = windowWith(outlet);
    AppRouter& router = locator().get<AppRouter>();
    router.attach(outlet);
    router.replace(AppUpdateRoute(forced));
    return qobject_cast<AppUpdateScreen*>(router.currentScreen());
  }

  void offer(const std::string& bytes) {
    QCOMPARE(bank_->client().put("/devbank/installer", bytes).status, 200);
  }

 private slots:
  void initTestCase() {
    previousHandler = qInstallMessageHandler(captureUpdateLines);
    temp_ = tmp_ / "user-temp";
    fs::create_directories(temp_);
    qputenv("TMPDIR", QByteArray::fromStdString(temp_.string()));
    // The download pins the bank's certificate asset; the signature check uses the system's
    // trust store, which trusts the bank's CA (it signs the development installer) and this
    // test's own.
    bank_ = std::make_unique<RunningBank>(BankSetup{.trustCa = true});
    // The assets: the program's pictures and the bank's certificate.
    const fs::path assets = tmp_ / "assets-root";
    fs::create_directories(assets / "assets" / "cert");
    fs::create_directory_symlink(sourceDir() / "app" / "assets" / "images",
                                 assets / "assets" / "images");
    fs::copy_file(bank_->assetRoot() / "assets" / "cert" / "cert.pem",
                  assets / "assets" / "cert" / "cert.pem");
    pictures_ = std::make_unique<AssetRootScope>(assets);
    testCa_ = std::make_unique<devbank::DevCa>("update-test");
    writeAll(tmp_ / "test-ca" / "ca.pem", testCa_->certificatePem());
    testCaTrusted_ = std::make_unique<TrustedCa>(tmp_ / "test-ca");
  }

  void init() {
    updateLog().clear();
    bank_->client().controls({{"installerLengthUnknown", false},
                              {"installerHoldAtBytes", 0},
                              {"installerCutAtBytes", 0}});
    for (const fs::path& folder : downloadFolders(temp_)) fs::remove_all(folder);
  }

  void showsTheForcedOrOptionalTextsThroughTheRouter_data() {
    QTest::addColumn<bool>("forced");
    QTest::newRow("forced") << true;
    QTest::newRow("optional") << false;
  }

  void showsTheForcedOrOptionalTextsThroughTheRouter() {
    QFETCH(bool, forced);
    std::unique_ptr<QWidget> window;
    auto* screen = routedUpdateScreen(forced, window);
    QVERIFY(screen);
    QCOMPARE(screen->isForceUpdate(), forced);
    QCOMPARE(screen->headingLabel()->text(), QStringLiteral("New update is available"));
    QCOMPARE(screen->headingLabel()->font().pixelSize(), 27);
    QVERIFY(screen->headingLabel()->font().bold());
    QCOMPARE(screen->explanationLabel()->text(),
             QString::fromUtf8(forced ? AppUpdateScreen::kForcedExplanation
                                      : AppUpdateScreen::kOptionalExplanation));
    QCOMPARE(screen->explanationLabel()->font().pixelSize(), 16);
    QVERIFY(!screen->pictureLabel()->pixmap().isNull());
    QVERIFY(screen->updateNowButton()->isVisible());
    QVERIFY(screen->updateNowButton()->hasAction());
    QCOMPARE(screen->updateNowButton()->width(), kWindowWidth - 120);
    QVERIFY(!screen->progressBar()->isVisible());
    // The text column keeps 50 on each side.
    QCOMPARE(screen->explanationLabel()->geometry().left(), AppUpdateScreen::kColumnMargin);
    QCOMPARE(screen->explanationLabel()->geometry().right(),
             kWindowWidth - 1 - AppUpdateScreen::kColumnMargin);
    // The screen fades in over two seconds from fully transparent.
    QCOMPARE(screen->fadeAnimation()->duration(), 2000);
    QVERIFY(screen->opacity() < 0.5);
    screen->fadeAnimation()->setCurrentTime(AppUpdateScreen::kFadeMs);
    QCOMPARE(screen->opacity(), 1.0);
    // Nothing on it leads back: no other button than Update Now.
    QCOMPARE(screen->findChildren<QAbstractButton*>().size(), 1);
    locator().reset();
  }

  void progressFollowsTheKnownSize_data() {
    QTest::addColumn<bool>("lengthUnknown");
    QTest::newRow("Content-Length 1000") << false;
    QTest::newRow("no Content-Length") << true;
  }

  void progressFollowsTheKnownSize() {
    QFETCH(bool, lengthUnknown);
    offer(std::string(1000, 'x'));
    bank_->client().controls(
        {{"installerLengthUnknown", lengthUnknown}, {"installerHoldAtBytes", 250}});
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    // The check reads the downloaded bytes through the held file, then the real check refuses them.
    auto seen = std::make_shared<std::string>();
    p.verifySignature = [seen,
                         publisher = installerPublisher()](const platform::InstallerFile& file) {
      *seen = file.readAll(1 << 20);
      return platform::verifyInstallerSignature(file, publisher);
    };
    ShownScreen shown(false, p);

    shown.pressUpdateNow();
    QVERIFY(shown.screen->isDownloading());
    QVERIFY(!shown.screen->updateNowButton()->isVisible());
    QVERIFY(shown.screen->progressBar()->isVisible());
    // The bank holds the download after a quarter.
    if (lengthUnknown) {
      QCOMPARE(shown.screen->downloadProgress(), 0.0);
      QCOMPARE(shown.screen->progressBar()->value(), 0);
    } else {
      QVERIFY(QTest::qWaitFor([&] { return shown.screen->downloadProgress() == 0.25; },
                              kNetworkTimeoutMs));
      QCOMPARE(shown.screen->progressBar()->value(), 250);
    }
    bank_->client().controls({{"installerHoldAtBytes", 0}});
    QVERIFY(shown.watch.waitFor("ready"));
    QVERIFY(!shown.screen->isDownloading());
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    if (lengthUnknown) {
      for (double progress : shown.watch.progress) QCOMPARE(progress, 0.0);
    } else {
      QCOMPARE(shown.watch.progress.back(), 1.0);
    }
    // Not a signed program: refused, never started, and removed with its folder.
    QVERIFY(
        QTest::qWaitFor([] { return hasLineStarting("Installer error: "); }, kNetworkTimeoutMs));
    QCOMPARE(*seen, std::string(1000, 'x'));
    QVERIFY(!shown.watch.states.contains("installing"));
    QVERIFY(downloadFolders(temp_).empty());
  }

  void failedDownloadsShowTheSnackBarAndUpdateNowWorksAgain() {
    // 404: no such installer at this address.
    ShownScreen shown(true, platformFor(bank_->baseUrl() + "missing/"));
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed"));
    auto* bar = shown.window->findChild<SnackBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("Download failed"));
    QVERIFY(bar->isVisible());
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    QVERIFY(downloadFolders(temp_).empty());
    // It goes after four seconds.
    QVERIFY(QTest::qWaitFor([&] { return !shown.window->findChild<SnackBar*>(); }, 10000));

    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed", 2));
    QCOMPARE(shown.watch.states.count("downloading"), 2);
  }

  void aDownloadCutHalfwayLeavesNoFile() {
    offer(std::string(1000, 'y'));
    bank_->client().controls({{"installerCutAtBytes", 500}});
    ShownScreen shown(true, platformFor(bank_->baseUrl()));
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed"));
    QVERIFY(downloadFolders(temp_).empty());
    QVERIFY(shown.window->findChild<SnackBar*>());
  }

  void aDownloadAboveTheSizeLimitIsRefused_data() {
    QTest::addColumn<bool>("lengthUnknown");
    QTest::newRow("by its Content-Length") << false;
    QTest::newRow("while it streams") << true;
  }

  void aDownloadAboveTheSizeLimitIsRefused() {
    QFETCH(bool, lengthUnknown);
    offer(std::string(100000, 'z'));
    bank_->client().controls({{"installerLengthUnknown", lengthUnknown}});
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    p.maxInstallerBytes = 5000;
    bool checked = false;
    p.verifySignature = [&checked](const platform::InstallerFile&) {
      checked = true;
      return trustedForTheTest();
    };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed"));
    QVERIFY2(hasLineStarting("Installer download failed: the download is larger than 5000 bytes"),
             qPrintable(updateLog().join('\n')));
    QVERIFY(!checked);
    QVERIFY(downloadFolders(temp_).empty());
    QVERIFY(shown.window->findChild<SnackBar*>());
    // An announced size is refused before anything is written.
    if (!lengthUnknown) {
      for (double progress : shown.watch.progress) QCOMPARE(progress, 0.0);
    }
    // The limit is a build setting; the program's own is far above this test's.
    QVERIFY(installerSizeLimit() >= 64ll * 1024 * 1024);
    QCOMPARE(update::InstallerUpdateCubit().maxInstallerBytes(), installerSizeLimit());
  }

  void eachDownloadGoesIntoAFreshFolderOnlyTheUserCanOpen() {
    // The old fixed path: a link planted there by someone else must not be written through.
    writeAll(temp_ / "victim.txt", "precious");
    fs::create_symlink(temp_ / "victim.txt", temp_ / "update.exe");
    offer("MZ-fresh");
    // A umask that lets the group write (common with per-user groups) changes nothing.
    const mode_t previousUmask = umask(0002);
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    std::vector<fs::path> checkedPaths;
    std::vector<fs::perms> folderModes;
    std::vector<fs::perms> fileModes;
    p.verifySignature = [&](const platform::InstallerFile& file) {
      checkedPaths.push_back(file.path());
      folderModes.push_back(fs::status(file.path().parent_path()).permissions());
      fileModes.push_back(fs::status(file.path()).permissions());
      return refusedForTheTest();
    };
    ShownScreen shown(true, p);
    for (int round = 1; round <= 2; ++round) {
      shown.pressUpdateNow();
      QVERIFY(
          QTest::qWaitFor([&] { return checkedPaths.size() == static_cast<std::size_t>(round); },
                          kNetworkTimeoutMs));
      QVERIFY(QTest::qWaitFor([&] { return downloadFolders(temp_).empty(); }, 5000));
    }
    QCOMPARE(readAll(temp_ / "victim.txt"), std::string("precious"));
    QCOMPARE(checkedPaths[0].filename().string(), std::string("update.exe"));
    QVERIFY(checkedPaths[0].parent_path() != checkedPaths[1].parent_path());
    for (const fs::path& path : checkedPaths) {
      QVERIFY(path.parent_path().parent_path() == temp_);
      QVERIFY(path.parent_path().filename().string().rfind("quelmor-update-", 0) == 0);
    }
    umask(previousUmask);
    for (fs::perms mode : folderModes) QVERIFY(mode == fs::perms::owner_all);
    for (fs::perms mode : fileModes)
      QVERIFY(mode == (fs::perms::owner_read | fs::perms::owner_write));
    QVERIFY(!hasLineStarting("Installer error: cannot use"));
    fs::remove(temp_ / "update.exe");
    fs::remove(temp_ / "victim.txt");
  }

  // The installer comes only from the bank whose certificate the program pins: another bank
  // whose certificate chains to a CA the system trusts is refused in the handshake (before: the
  // plain client trusted it and downloaded its file).
  void theInstallerComesOnlyFromThePinnedBank() {
    RunningBank other(BankSetup{.trustCa = true});
    QCOMPARE(other.client().put("/devbank/installer", "MZ-elsewhere").status, 200);
    update::InstallerUpdateCubit::Dependencies p = platformFor(other.baseUrl());
    bool checked = false;
    p.verifySignature = [&checked](const platform::InstallerFile&) {
      checked = true;
      return refusedForTheTest();
    };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed"));
    QVERIFY(!checked);
    QVERIFY2(hasLineStarting("Installer download failed: "), qPrintable(updateLog().join('\n')));
    QVERIFY(downloadFolders(temp_).empty());
    QVERIFY(shown.window->findChild<SnackBar*>());
  }

  // Without the certificate asset there is nothing to pin to: the download fails before any
  // folder is made or anything is fetched.
  void withoutTheCertificateAssetNothingIsDownloaded() {
    offer("MZ-unpinned");
    AssetRootScope bare(tmp_ / "no-assets");
    bool checked = false;
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    p.verifySignature = [&checked](const platform::InstallerFile&) {
      checked = true;
      return refusedForTheTest();
    };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("failed"));
    QVERIFY(!checked);
    QVERIFY2(hasLineStarting("Installer download failed: "), qPrintable(updateLog().join('\n')));
    QVERIFY(downloadFolders(temp_).empty());
  }

  // Nothing but the installer may lie in its folder when it starts: a program started from a
  // folder loads libraries from it first. A file that appears beside it is refused, and the
  // installer never runs (before: it ran with the planted file beside it).
  void anInstallerWithAnythingBesideItIsNotRun() {
    offer("MZ-crowded");
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    p.verifySignature = [](const platform::InstallerFile& file) {
      writeAll(file.path().parent_path() / "version.dll", "MZ-planted");
      return trustedForTheTest();
    };
    bool started = false;
    p.installerCommand = [&started](const QString&) {
      started = true;
      return platform::ProcessCommand{"/bin/true", {}};
    };
    bool closed = false;
    p.closeApplication = [&] { closed = true; };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY2(
        QTest::qWaitFor([] { return hasLineStarting("Installer error: "); }, kNetworkTimeoutMs),
        qPrintable(updateLog().join('\n')));
    QVERIFY2(hasLineStarting("Installer error: the download's folder holds more than the "
                             "installer: version.dll"),
             qPrintable(updateLog().join('\n')));
    QVERIFY(QTest::qWaitFor([&] { return shown.watch.states.endsWith("ready"); }, 5000));
    QVERIFY(!started);
    QVERIFY(!closed);
    QVERIFY(!shown.watch.states.contains("installing"));
    // The installer goes; the folder stays with what is not the flow's to delete.
    const fs::path folder = onlyFolder();
    QVERIFY(!folder.empty());
    QVERIFY(!fs::exists(folder / "update.exe"));
    QVERIFY(fs::exists(folder / "version.dll"));
  }

  void theCheckRunsBesideTheScreenWhichKeepsDrawing() {
    offer("MZ-slow");
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    QThread* checkThread = nullptr;
    std::atomic<bool> checking = false;
    p.verifySignature = [&](const platform::InstallerFile&) {
      checking = true;
      checkThread = QThread::currentThread();
      // As slow as a revocation check that waits on the network.
      QThread::msleep(1500);
      checking = false;
      return refusedForTheTest();
    };
    ShownScreen shown(true, p);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (checking) ++ticks;
    });
    timer.start(10);
    shown.pressUpdateNow();
    QVERIFY(QTest::qWaitFor([&] { return hasLineStarting("Installer error: refused by the test"); },
                            kNetworkTimeoutMs));
    QVERIFY(checkThread != nullptr);
    QVERIFY(checkThread != QThread::currentThread());
    // 150 ticks of 10 ms fit in the check; the event loop kept turning through most of them.
    QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
  }

  void updateNowIsIgnoredFromThePressUntilTheFlowHasEnded() {
    offer("MZ-running");
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    std::atomic<bool> checking = false;
    p.verifySignature = [&](const platform::InstallerFile&) {
      checking = true;
      QThread::msleep(800);
      checking = false;
      return trustedForTheTest();
    };
    // An installer that runs for a while.
    p.installerCommand = [](const QString&) {
      return platform::ProcessCommand{"/bin/sleep", {"2"}};
    };
    bool closed = false;
    p.closeApplication = [&] { closed = true; };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(QTest::qWaitFor([&] { return checking.load(); }, kNetworkTimeoutMs));
    shown.pressUpdateNow();  // while checking
    QVERIFY(shown.watch.waitFor("installing"));
    const fs::path folder = onlyFolder();
    QVERIFY(fs::exists(folder / "update.exe"));
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    shown.pressUpdateNow();  // while the installer runs
    shown.pressUpdateNow();
    QVERIFY(QTest::qWaitFor([&] { return closed; }, 10000));
    // One download only, and the file under the running installer was never touched.
    QCOMPARE(shown.watch.states.count("ready"), 1);
    QCOMPARE(shown.watch.states.count("installing"), 1);
    QCOMPARE(
        shown.watch.states.lastIndexOf("downloading") < shown.watch.states.indexOf("installing"),
        true);
    QVERIFY(!fs::exists(folder));
  }

  // A signature accepted although revocation could not be determined (a closed network): the
  // installer runs, and the developer log and the help desk's log say what was not checked.
  void anAcceptedSignatureWithANoteRunsTheInstallerAndLogsTheNote() {
    const fs::path state = tmp_ / "state";
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.string()));
    qputenv(platform::kDiagnosticLogVariable, "1");
    QVERIFY(startDiagnosticLogging());
    qunsetenv(platform::kDiagnosticLogVariable);
    offer("MZ-offline");
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    p.verifySignature = [](const platform::InstallerFile&) {
      platform::SignatureVerdict verdict = trustedForTheTest();
      verdict.note = "Installer signature accepted without a revocation check: for the test";
      return verdict;
    };
    p.installerCommand = [](const QString&) { return platform::ProcessCommand{"/bin/true", {}}; };
    bool closed = false;
    p.closeApplication = [&] { closed = true; };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(QTest::qWaitFor([&] { return closed; }, kNetworkTimeoutMs));
    QVERIFY2(
        hasLineStarting("Installer signature accepted without a revocation check: for the test"),
        qPrintable(updateLog().join('\n')));
    QVERIFY(!hasLineStarting("Installer error: "));
    const std::string helpDeskLog = readAll(state / "quelmor" / "logs" / "quelmor.log");
    QVERIFY2(helpDeskLog.find("quelmor.update warning: Installer signature accepted without a "
                              "revocation check: for the test") != std::string::npos,
             helpDeskLog.c_str());
  }

  void installersThatFailTheSignatureCheckAreNeverStarted_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"unsigned", "another CA", "another publisher", "changed after signing",
                             "truncated certificate table"}) {
      QTest::newRow(kind) << QString::fromLatin1(kind);
    }
  }

  void installersThatFailTheSignatureCheckAreNeverStarted() {
    QFETCH(QString, kind);
    if (unsignedInstaller().empty()) QSKIP("the development installer was not built");
    std::string bytes;
    if (kind == "unsigned") {
      bytes = readAll(unsignedInstaller());
    } else if (kind == "another CA") {
      devbank::DevCa other("untrusted");
      signInstaller(other, installerPublisher().commonName, unsignedInstaller(), tmp_ / "other.exe",
                    tmp_.path());
      bytes = readAll(tmp_ / "other.exe");
    } else if (kind == "another publisher") {
      bytes = signedByTestCa("Someone Else", "other-publisher.exe");
    } else if (kind == "changed after signing") {
      bytes = withChangedByte(signedByTestCa(installerPublisher().commonName, "good.exe"));
    } else {
      bytes = withTruncatedCertificateTable(
          signedByTestCa(installerPublisher().commonName, "good.exe"));
    }
    offer(bytes);
    ShownScreen shown(true, platformFor(bank_->baseUrl()));
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("ready"));
    QVERIFY2(
        QTest::qWaitFor([] { return hasLineStarting("Installer error: "); }, kNetworkTimeoutMs),
        qPrintable(updateLog().join('\n')));
    QVERIFY(!shown.watch.states.contains("installing"));
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    QVERIFY(shown.screen->updateNowButton()->hasAction());
    // Never started (it would have left its notes), and removed with its folder.
    QVERIFY(downloadFolders(temp_).empty());
  }

  void anInstallerThatCannotStartIsLoggedAndTheScreenStaysReady_data() {
    QTest::addColumn<bool>("noWine");
    QTest::newRow("no Wine") << true;
    QTest::newRow("program missing") << false;
  }

  void anInstallerThatCannotStartIsLoggedAndTheScreenStaysReady() {
    QFETCH(bool, noWine);
    if (unsignedInstaller().empty()) QSKIP("the development installer was not built");
    offer(signedByTestCa(installerPublisher().commonName, "good.exe"));
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    bool closed = false;
    p.closeApplication = [&] { closed = true; };
    p.installerCommand = [noWine](const QString& path) -> platform::ProcessCommand {
      if (noWine) throw platform::InstallerCommandError("Wine is not installed");
      return {"/nonexistent/wine", {path.toStdString()}};
    };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(
        QTest::qWaitFor([&] { return hasLineStarting("Installer error: "); }, kNetworkTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return shown.watch.states.endsWith("ready"); }, 5000));
    QVERIFY(!closed);
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    if (noWine) QVERIFY(hasLineStarting("Installer error: Wine is not installed"));
    QVERIFY(downloadFolders(temp_).empty());
  }

  void aVerifiedInstallerRunsSilentlyAndTheProgramClosesAfterItExited() {
    if (unsignedInstaller().empty()) QSKIP("the development installer was not built");
    if (!wineAvailable()) QSKIP("Wine is not installed");
    offer(signedByTestCa(installerPublisher().commonName, "good.exe"));
    update::InstallerUpdateCubit::Dependencies p = platformFor(bank_->baseUrl());
    // A temporary folder whose name is not ASCII: the path travels as Unicode end to end.
    const fs::path temp = temp_ / u8"Tëmp ü";
    fs::create_directories(temp);
    p.temporaryDirectory = [temp] { return QString::fromStdU16String(temp.u16string()); };
    bool closed = false;
    bool installerHadExited = false;
    const auto argsFile = [temp] {
      const std::vector<fs::path> folders = downloadFolders(temp);
      return folders.size() == 1 ? folders.front() / "update.exe.args.txt" : fs::path();
    };
    p.closeApplication = [&] {
      closed = true;
      // The installer writes its arguments, then exits; the close comes after that.
      installerHadExited = !argsFile().empty() && readAll(argsFile()) == "/SILENT\n/NORESTART\n";
    };
    ShownScreen shown(true, p);
    shown.pressUpdateNow();
    QVERIFY(shown.watch.waitFor("installing"));
    // While the installer runs, Update Now is back.
    QVERIFY(shown.screen->updateNowButton()->isVisible());
    QVERIFY(!shown.screen->isDownloading());
    // The first Wine run of a fresh prefix takes long.
    QVERIFY2(QTest::qWaitFor([&] { return closed; }, 300000), qPrintable(updateLog().join('\n')));
    QVERIFY(installerHadExited);
    const fs::path folder = argsFile().parent_path();
    QCOMPARE(readAll(folder / "update.exe.args.txt"), std::string("/SILENT\n/NORESTART\n"));
    QVERIFY(!hasLineStarting("Installer error: "));
    // It ran in the download's folder (Wine names it on drive Z:), and is gone afterwards.
    const std::string cwd = readAll(folder / "update.exe.cwd.txt");
    const std::string folderName = folder.filename().string();
    QVERIFY2(cwd.find(folderName) != std::string::npos &&
                 cwd.find("T\xC3\xABmp \xC3\xBC") != std::string::npos,
             cwd.c_str());
    QVERIFY(!fs::exists(folder / "update.exe"));
    fs::remove_all(temp);
  }

  void theBankOffersItsOwnSignedInstallerAndTheWindowClosesAfterIt() {
    // The whole path with the program's own settings: the base address from the bank's
    // environment file, the built-in publisher, and closing every window at the end.
    if (!wineAvailable()) QSKIP("Wine is not installed");
    RunningBank bank(BankSetup{.assets = true, .trustCa = true});
    const std::string bankErrors = bank.process().errorOutput();
    if (bankErrors.find("offering the signed installer") == std::string::npos) {
      QFAIL(("the bank offers no installer: " + bankErrors).c_str());
    }
    DotEnv::resetForTesting();
    AppEnviroment::resetForTesting();
    DotEnv::load();
    AppEnviroment::setUpEnv();

    std::unique_ptr<QWidget> window;
    auto* screen = routedUpdateScreen(true, window);
    QVERIFY(screen);
    QTest::mouseClick(screen->updateNowButton(), Qt::LeftButton);
    QVERIFY2(QTest::qWaitFor([&] { return !window->isVisible(); }, 300000),
             qPrintable(updateLog().join('\n')));
    QVERIFY(!onlyFolder().empty());
    QCOMPARE(readAll(onlyFolder() / "update.exe.args.txt"), std::string("/SILENT\n/NORESTART\n"));
    DotEnv::resetForTesting();
    AppEnviroment::resetForTesting();
    locator().reset();
  }

  void cleanupTestCase() {
    testCaTrusted_.reset();
    bank_.reset();
    pictures_.reset();
    qInstallMessageHandler(previousHandler);
  }
};

}  // namespace quelmor::test

QTEST_MAIN(quelmor::test::UpdateScreenTest)
#include "update_screen_test.moc"
