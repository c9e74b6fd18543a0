// Both update paths end to end against the development bank, with the real router, screens and
// the bank's own signed installer run through Wine: a login answered with an update demand leads
// to the forced update screen, and a login that offers an update leads from the home screen's
// dialog to the optional one; Update Now then downloads, verifies and runs the installer with
// "/SILENT" "/NORESTART", and the window closes after it exited.

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

#include "client/app_update/app_update_screen.h"
#include "client/home/home_screen.h"
#include "client/login/login_screen.h"
#include "client/route_screens.h"
#include "home_test_support.h"
#include "net_test_support.h"
#include "reusables/media_size.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "running_bank.h"
#include "signing_fixtures.h"
#include "temp_folder.h"
#include "wine.h"

namespace quelmor::test {

namespace fs = std::filesystem;
using update::AppUpdateScreen;

class UpdateFlowTest : public QObject {
  Q_OBJECT

 private:
  TempFolder tmp_;
  std::unique_ptr<RunningBank> bank_;
  std::unique_ptr<QStackedWidget> window_;
  EnrolledToken token_;
  fs::path temp_;
  int cases_ = 0;

  AppRouter& router() { return locator().get<AppRouter>(); }
  // The installer's note of its arguments, beside it in the download's folder.
  fs::path argsFile() const {
    const std::vector<fs::path> folders = downloadFolders(temp_);
    return folders.size() == 1 ? folders.front() / "update.exe.args.txt" : fs::path();
  }

  void logIn() {
    auto* login = qobject_cast<login::LoginScreen*>(router().currentScreen());
    QVERIFY(login);
    QTest::keyClicks(login->pinField(), QString::fromStdString(token_.pin));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
  }

  void updateNowAndWaitForTheWindowToClose(AppUpdateScreen* screen) {
    QTest::mouseClick(screen->updateNowButton(), Qt::LeftButton);
    // A fresh Wine prefix takes long to make on its first run.
    QVERIFY(QTest::qWaitFor([this] { return !window_->isVisible(); }, 300000));
    QVERIFY(!argsFile().empty());
    QCOMPARE(readAll(argsFile()), std::string("/SILENT\n/NORESTART\n"));
    // The installer itself is gone once it has run.
    QVERIFY(!fs::exists(argsFile().parent_path() / "update.exe"));
  }

 private slots:
  void initTestCase() {
    if (!wineAvailable()) QSKIP("Wine is not installed");
    temp_ = tmp_ / "user-temp";
    fs::create_directories(temp_);
    qputenv("TMPDIR", QByteArray::fromStdString(temp_.string()));
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true, .trustCa = true});
    const std::string bankErrors = bank_->process().errorOutput();
    QVERIFY2(bankErrors.find("offering the signed installer") != std::string::npos,
             bankErrors.c_str());
    token_ = enrolAtBank(bank_->client());
  }

  void init() {
    bank_->resetControls();
    for (const fs::path& folder : downloadFolders(temp_)) fs::remove_all(folder);
    showAtLogin(window_, tmp_ / ("docs-" + std::to_string(++cases_)), token_);
  }

  void cleanup() {
    window_.reset();
    locator().reset();
  }

  void aDemandedUpdateRunsTheInstallerFromTheForcedScreen() {
    bank_->client().controls({{"forceUpdate", true}});
    logIn();
    QVERIFY(QTest::qWaitFor([this] { return router().stackNames().last() == "AppUpdateRoute"; },
                            kNetworkTimeoutMs));
    auto* screen = qobject_cast<AppUpdateScreen*>(router().currentScreen());
    QVERIFY(screen);
    QVERIFY(screen->isForceUpdate());
    updateNowAndWaitForTheWindowToClose(screen);
  }

  void anOfferedUpdateRunsTheInstallerFromTheOptionalScreen() {
    bank_->client().controls({{"updateMessage", "Version 2 is ready."}});
    logIn();
    QVERIFY(QTest::qWaitFor([this] { return router().stackNames().last() == "HomeRoute"; },
                            kNetworkTimeoutMs));
    auto* home = qobject_cast<home::HomeScreen*>(router().currentScreen());
    QVERIFY(home);
    QVERIFY(QTest::qWaitFor([home] { return !home->updateDialog().isNull(); }, 5000));
    QCOMPARE(home->updateDialog()->messageLabel()->text(), QStringLiteral("Version 2 is ready."));
    QTest::mouseClick(home->updateDialog()->updateButton(), Qt::LeftButton);
    auto* screen = qobject_cast<AppUpdateScreen*>(router().currentScreen());
    QVERIFY(screen);
    QVERIFY(!screen->isForceUpdate());
    updateNowAndWaitForTheWindowToClose(screen);
  }

  void cleanupTestCase() { bank_.reset(); }
};

}  // namespace quelmor::test

QTEST_MAIN(quelmor::test::UpdateFlowTest)
#include "update_flow_test.moc"
