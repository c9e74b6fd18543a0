// The home screen end to end against the development bank: enrol and log in, press
// "Generate OTP", and internet banking accepts the password taken from the clipboard; a pause
// returns to the login screen and the next visit starts hidden; an optional update offered by
// the login body is shown in the dialog, Later keeps the screen usable, Update opens the update
// route.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "client/home/home_screen.h"
#include "client/route_screens.h"
#include "home_test_support.h"
#include "net_test_support.h"
#include "reusables/media_size.h"
#include "reusables/modal_overlay.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/reusable_button.h"
#include "running_bank.h"
#include "shell/platform/app_lifecycle.h"

namespace quelmor::test {

using home::HomeScreen;

// The bank and the enrolment last for the whole class, while the window, the services and the
// store are made anew for each case.
class HomeFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  EnrolledToken token_;
  std::unique_ptr<QStackedWidget> window_;
  int cases_ = 0;

  AppRouter& router() { return locator().get<AppRouter>(); }

  // Logs in through the exchange and shows the home screen as the login screen does.
  HomeScreen* openHome() {
    const std::string body = loginThroughExchange(bank_->baseUrl(), token_);
    // Replaces the login route, so the stack becomes EntryPointRoute, HomeRoute.
    router().replace(HomeRoute(QString::fromStdString(body)));
    // The cast gives null if another screen is current; the wait is then skipped and null is
    // returned, as it is when the auth code stays empty for 5 seconds. Callers therefore check the
    // result first.
    auto* screen = qobject_cast<HomeScreen*>(router().currentScreen());
    if (screen && !QTest::qWaitFor([screen] { return !screen->authCode().isEmpty(); }, 5000)) {
      return nullptr;
    }
    return screen;
  }

 private slots:
  void initTestCase() {
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true});
    token_ = enrolAtBank(bank_->client());
  }

  void init() {
    bank_->resetControls();
    // A store of its own per case: each case's key store is new.
    showAtLogin(window_, bank_->folder() / ("docs-" + std::to_string(++cases_)), token_);
  }

  void cleanup() {
    // The window goes first, as its screens work with the router and services held by the locator.
    // Qt Test also calls this after a failed case.
    window_.reset();
    locator().reset();
  }

  void generatedPasswordFromTheClipboardIsAcceptedByInternetBanking() {
    HomeScreen* home = openHome();
    QVERIFY(home);
    QCOMPARE(home->displayedOtp(), QStringLiteral("********"));
    QTest::mouseClick(home->generateButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([home] { return home->isOtpShown(); }, kNetworkTimeoutMs));
    QCOMPARE(home->otpLabel()->text().size(), 8);
    // Read as soon as the password appears, while the full 90 seconds are still displayed.
    QCOMPARE(home->countdownLabel()->text(), QStringLiteral("01:30"));
    // The button has no action while a password is shown, so a second one cannot be requested from
    // it.
    QVERIFY(!home->generateButton()->hasAction());

    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clipboard);
    QCOMPARE(clipboard->text(), home->displayedOtp());
    // Clipboard managers that honour this KDE hint keep the password out of their history.
    QCOMPARE(clipboard->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    // Sends the clipboard's text instead of the label's, so what a user would paste is what gets
    // checked.
    auto check = bank_->client().postJson(
        "/ib/check", {{"serial", token_.serial}, {"otp", clipboard->text().toStdString()}});
    QCOMPARE(check.status, 200);
    QVERIFY(check.json().at("valid").get<bool>());
  }

  void aPauseWhileShownReturnsToLoginAndTheNextVisitStartsHidden() {
    HomeScreen* home = openHome();
    QVERIFY(home);
    QTest::mouseClick(home->generateButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([home] { return home->isOtpShown(); }, kNetworkTimeoutMs));
    AppLifecycle::instance().reportPaused();
    // Compared without waiting: the pause has to change the route before reportPaused returns.
    QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));

    HomeScreen* again = openHome();
    // The old pointer is only compared, not used, since its route has left the stack.
    QVERIFY(again && again != home);
    QCOMPARE(again->displayedOtp(), QStringLiteral("********"));
    QCOMPARE(again->countdownLabel()->text(), QStringLiteral("00:00"));
    QVERIFY(again->generateButton()->hasAction());
  }

  void anExpiredAuthCodeLeadsBackToLoginWithoutADialog() {
    // Set before the login, so the auth code it issues has already expired when the button is
    // pressed.
    bank_->client().controls({{"authCodeValiditySeconds", 0}});
    HomeScreen* home = openHome();
    QVERIFY(home);
    QTest::mouseClick(home->generateButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return router().stackNames().last() == "LoginRoute"; },
                            kNetworkTimeoutMs));
    // Gives a late dialog time to appear before the overlays are counted.
    QTest::qWait(100);
    QCOMPARE(window_->findChildren<ModalOverlay*>().size(), 0);  // no dialog, no overlay left
  }

  void anOfferedUpdateIsShownAndLaterKeepsTheScreenUsable() {
    // The offer arrives in the login body, so the control must be set before openHome logs in.
    bank_->client().controls({{"updateMessage", "Version 2 brings a faster login."}});
    HomeScreen* home = openHome();
    QVERIFY(home);
    // QPointer turns null if closing deletes the dialog, so the check after Later accepts a
    // deleted dialog as well as a closed one.
    QPointer<OptionalUpdateDialog> dialog = home->updateDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Version 2 brings a faster login."));
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    QVERIFY(!dialog || dialog->isClosed());
    QCOMPARE(router().stackNames().last(), QStringLiteral("HomeRoute"));
    QTest::mouseClick(home->generateButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([home] { return home->isOtpShown(); }, kNetworkTimeoutMs));
  }

  void updateInTheDialogPushesTheOptionalUpdateScreen() {
    bank_->client().controls({{"updateMessage", "Please update."}});
    HomeScreen* home = openHome();
    QVERIFY(home && home->updateDialog());
    QTest::mouseClick(home->updateDialog()->updateButton(), Qt::LeftButton);
    // The update screen is pushed on top, so HomeRoute stays beneath it; LoginRoute is absent
    // because openHome replaced it.
    QCOMPARE(router().stackNames(),
             (QStringList{"EntryPointRoute", "HomeRoute", "AppUpdateRoute"}));
    QCOMPARE(std::get<AppUpdateRouteArgs>(router().topArgs()).isForceUpdate, false);
  }

  void cleanupTestCase() { bank_.reset(); }
};

}  // namespace quelmor::test

// Widgets and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(quelmor::test::HomeFlowTest)
#include "home_flow_test.moc"
