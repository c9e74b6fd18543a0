// The home screen without a bank: the countdown driven by a hand-ticked ticker, the reaction to
// each OTP state (clipboard, dialogs, "401" back to login), pauses from a minimised window and a
// locked session, the update offer's dialog, the login body's strict reading, and the concealed
// clipboard content.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include "client/app_update/app_update_cubit.h"
#include "client/app_update/app_update_screen.h"
#include "client/app_update/installer_update_state.h"
#include "client/home/countdown.h"
#include "client/home/home_cubit.h"
#include "client/home/home_screen.h"
#include "client/route_screens.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/media_size.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "router_window.h"
#include "shell/locator/locator.h"
#include "shell/platform/app_lifecycle.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"
#include "shell_test_support.h"

using namespace quelmor;
using namespace quelmor::home;
using namespace quelmor::update;
using namespace std::chrono_literals;

namespace {

// A ticker that ticks only when the test says so.
class HandTicker : public Ticker {
 public:
  // Runs no timer: it keeps the period so that the countdown test can compare it with 1000ms, and
  // marks the ticker active.
  void start(std::chrono::milliseconds every) override {
    period = every;
    active = true;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  // Emits whether or not the ticker is active. The slots run inside this call, so a test can read
  // the labels on its next line without waiting.
  void tick() { emit ticked(); }
  std::chrono::milliseconds period{0};
  bool active = false;
};

// A session lock source the test can trigger.
class FakeLock : public SessionLockSource {
 public:
  // Holds a single listener; a later call replaces the earlier one.
  void setListener(Listener listener) override { listener_ = std::move(listener); }
  bool isAvailable() const override { return true; }
  // Calls the listener directly, so whatever a lock sets off has run when this returns. With no
  // listener set it does nothing.
  void lock() {
    if (listener_) listener_();
  }

 private:
  Listener listener_;
};

const char* const kBody = R"({"authCode":"A-1","updateAvailable":"NO"})";

}  // namespace

class HomeScreenTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QStackedWidget> window_;
  // Borrowed: the factory in showHome() gives the ticker away and keeps this pointer to drive it.
  // It is null until the factory runs, so cases that may not reach a countdown test it before use.
  HandTicker* ticker_ = nullptr;

  AppRouter& router() { return locator().get<AppRouter>(); }

  // The home screen on top of a login route, as after a login, with a hand ticker.
  HomeScreen* showHome(const QString& body = QString::fromLatin1(kBody)) {
    // Installed again on every showHome() call. It captures this, so a second visit in the same
    // test overwrites ticker_ with the ticker of the newer screen.
    router().setScreenBuilder(HomeRoute::kName, [this](const RouteArgs& args) {
      HomeCubit::Dependencies deps;
      deps.countdownTicker = [this] {
        auto ticker = std::make_unique<HandTicker>();
        ticker_ = ticker.get();
        return ticker;
      };
      // The route field named authcode carries the whole login body as JSON text; the screen gets
      // its auth code out of it.
      return new HomeScreen(std::get<HomeRouteArgs>(args).authcode, deps);
    });
    // The replace swaps the login route for the home route, so the stack reads EntryPointRoute,
    // HomeRoute. A LoginRoute seen later in a test was therefore put there by the reaction under
    // test.
    router().push(LoginRoute());
    router().replace(HomeRoute(body));
    // The auth code may arrive a little after the screen does, hence the wait below. Its result is
    // dropped because an unreadable body leaves the code empty: that test waits out the full
    // second and still needs the screen.
    auto* home = qobject_cast<HomeScreen*>(router().currentScreen());
    (void)QTest::qWaitFor([home] { return !home->authCode().isEmpty(); }, 1000);
    return home;
  }

  // Plays a state to the screen by emitting the cubit's signal from outside. No request is sent
  // and the cubit's own state() does not change, so tests can put states in any order, even ones a
  // bank would hardly produce.
  static void emitOtp(HomeScreen* home, const HomeState& state) {
    emit home->homeCubit()->stateChanged(state);
  }

  // A closed dialog can stay a child of the window until it is deleted, so counting the children
  // alone would give too many. The isClosed() check leaves the open ones.
  QList<ErrorDialog*> openErrorDialogs() const {
    QList<ErrorDialog*> open;
    for (ErrorDialog* d : window_->findChildren<ErrorDialog*>()) {
      if (!d->isClosed()) open << d;
    }
    return open;
  }

 private slots:
  // Starts from a reset process state, because the router and the services live in a shared
  // registry. The routes and CopyService must be registered before showHome(), since an arriving
  // password is copied at once.
  void init() {
    test::resetProcessState();
    test::registerRoutedAppRouter([](AppRouter& router) {
      // The other routes show plain pages: these tests look at the stack, and the entry, login
      // and update screens would read a record store and assets these tests do not have.
      for (const char* name : {EntryPointRoute::kName, LoginRoute::kName, AppUpdateRoute::kName}) {
        // These are defaults: a test may set another builder for a route afterwards, as the one
        // with the real update screen does.
        router.setScreenBuilder(name, [](const RouteArgs&) { return new QWidget(); });
      }
    });
    locator().registerLazySingleton<CopyService>([] { return std::make_unique<CopyService>(); });
    window_ = test::showRouterWindow(router());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    ticker_ = nullptr;
  }

  void cleanup() {
    // The window was built around the router, so it goes before the state that the router belongs
    // to.
    window_.reset();
    test::resetProcessState();
  }

  void idleAfterLogin() {
    HomeScreen* home = showHome();
    QCOMPARE(home->otpLabel()->text(), QStringLiteral("********"));
    QCOMPARE(home->countdownLabel()->text(), QStringLiteral("00:00"));
    QVERIFY(home->generateButton()->hasAction());
    QVERIFY(home->logOutButton()->hasAction());
    QCOMPARE(home->authCode(), QStringLiteral("A-1"));
  }

  // Enter or Space asks for a password as soon as the screen appears; the request under way
  // takes the focus away again.
  void generateOtpHasTheFocusWhenTheScreenAppears() {
    HomeScreen* home = showHome();
    // Focus arrives through the event loop once the window is active, so this polls. The cast
    // gives both sides the same type, which QCOMPARE needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(home->generateButton()));
    emitOtp(home, GeneratingOtp{});
    QVERIFY(!home->generateButton()->hasFocus());
  }

  void countdown_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("firstTexts");  // at arrival, then after each tick
    QTest::addColumn<int>("shownTicks");          // ticks after which the OTP is still shown
    // The tick count is minutes * 60 + seconds, here 1 * 60 + 30 = 90.
    QTest::newRow("1 min 30 s") << 1 << 30 << QStringList{"01:30", "01:29", "01:28"} << 90;
    // No validity at all still shows the password with 00:00 until the first tick hides it.
    QTest::newRow("0 min 0 s") << 0 << 0 << QStringList{"00:00"} << 0;
    // The label drops whole hours, so 75 minutes read 15:00, but the validity is not cut: 75 * 60
    // = 4500 ticks.
    QTest::newRow("75 minutes") << 75 << 0 << QStringList{"15:00", "14:59"} << 4500;
    QTest::newRow("61 minutes, no hours") << 61 << 0 << QStringList{"01:00", "00:59"} << 3660;
  }

  void countdown() {
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(QStringList, firstTexts);
    QFETCH(int, shownTicks);
    HomeScreen* home = showHome();
    emitOtp(home, GeneratingOtp{});
    emitOtp(home, GeneratedOtp{"1A2B3C4D", minutes, seconds});
    QVERIFY(ticker_ && ticker_->active);
    QCOMPARE(ticker_->period, 1000ms);
    QStringList texts{home->countdownLabel()->text()};
    // Starts at 1 because the text at arrival is already in the list. Three expected texts thus
    // mean two ticks.
    for (int i = 1; i < firstTexts.size(); ++i) {
      ticker_->tick();
      texts << home->countdownLabel()->text();
    }
    QCOMPARE(texts, firstTexts);
    // Goes on from the ticks already made. For 1 min 30 s that is i = 2 to 89, 88 ticks after the
    // first two, 90 in all. For 0 min 0 s the loop does not run.
    for (int i = firstTexts.size() - 1; i < shownTicks; ++i) {
      QVERIFY2(!home->generateButton()->hasAction(), "Generate OTP stays disabled while shown");
      ticker_->tick();
    }
    // N seconds of validity: still shown with 00:00 after N ticks, hidden at the next one.
    QCOMPARE(home->otpLabel()->text(), QStringLiteral("1A2B3C4D"));
    QCOMPARE(home->countdownLabel()->text(), QStringLiteral("00:00"));
    QVERIFY(home->isOtpShown());
    // Tick 91 in the first row. It hides the password, stops the ticker and gives the button its
    // action back.
    ticker_->tick();
    QCOMPARE(home->otpLabel()->text(), QStringLiteral("********"));
    QCOMPARE(home->countdownLabel()->text(), QStringLiteral("00:00"));
    QVERIFY(!home->isOtpShown());
    QVERIFY(!ticker_->active);
    QVERIFY(home->generateButton()->hasAction());
  }

  void formatDurationHasNoHours() {
    QCOMPARE(formatDuration(0us), QStringLiteral("00:00"));
    // 61 minutes leave 1 after the hour is dropped, and the 999 ms are cut off, not rounded up to
    // a sixth second.
    QCOMPARE(formatDuration(61min + 5s + 999ms), QStringLiteral("01:05"));
    QCOMPARE(formatDuration(9s), QStringLiteral("00:09"));
  }

  void aPressWhileShownDoesNothing() {
    HomeScreen* home = showHome();
    emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 0});
    QTest::mouseClick(home->generateButton(), Qt::LeftButton);
    // emitOtp() left the cubit in its initial state, so a request started by the click would show
    // up here or as an overlay.
    QVERIFY(std::holds_alternative<HomeInitState>(home->homeCubit()->state()));
    QVERIFY(!home->progressOverlay());
  }

  void generatingShowsTheOverlayAndAGeneratedOtpGoesToTheClipboardConcealed() {
    HomeScreen* home = showHome();
    emitOtp(home, GeneratingOtp{});
    QVERIFY(home->isLoading());
    QVERIFY(home->progressOverlay());
    emitOtp(home, GeneratedOtp{"9Z8Y7X6W", 1, 30});
    QVERIFY(!home->isLoading());
    // The loading flag falls at once, but the overlay may need some turns of the event loop to go,
    // so this one polls.
    QTRY_VERIFY(!home->progressOverlay());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("9Z8Y7X6W"));
    // KDE's clipboard manager reads this hint and keeps content marked "secret" out of its
    // history.
    QCOMPARE(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));
  }

  // A screen reader reads the password and the time left themselves; their purpose is in the
  // description. When a password arrives the focus is on it, so the reader says it at once.
  void theOtpAndTheCountdownAreReadByAScreenReader() {
    HomeScreen* home = showHome();
    // Qt owns these interfaces and keeps them as long as their labels, so they must not be deleted
    // here and can be read again after each state.
    QAccessibleInterface* otp = QAccessible::queryAccessibleInterface(home->otpLabel());
    QAccessibleInterface* left = QAccessible::queryAccessibleInterface(home->countdownLabel());
    QVERIFY(otp && left);
    QCOMPARE(otp->text(QAccessible::Name), QStringLiteral("********"));
    QCOMPARE(left->text(QAccessible::Name), QStringLiteral("00:00"));
    QVERIFY(otp->text(QAccessible::Description).startsWith(QStringLiteral("One time password")));
    QVERIFY(left->text(QAccessible::Description).startsWith(QStringLiteral("Time left")));
    // Starts from where a user would be, on the button, so that the focus found on the password
    // later must have been moved by its arrival.
    home->generateButton()->setFocus();
    emitOtp(home, GeneratingOtp{});
    emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 30});
    QCOMPARE(otp->text(QAccessible::Name), QStringLiteral("1A2B3C4D"));
    QCOMPARE(left->text(QAccessible::Name), QStringLiteral("01:30"));
    QVERIFY(otp->state().focused || home->otpLabel()->hasFocus());
    ticker_->tick();
    QCOMPARE(left->text(QAccessible::Name), QStringLiteral("01:29"));
    // Tab leads from the password to the time left and on to Log out (Generate OTP is off).
    QTest::keyClick(home->otpLabel(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(home->countdownLabel()));
    QTest::keyClick(home->countdownLabel(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(home->logOutButton()));
  }

  // The password stays selectable, and each way of copying it puts it on the clipboard
  // concealed, never as plain text alone.
  void everyCopyOfTheOtpIsConcealed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+C") << "keys";
    QTest::newRow("context menu") << "menu";
  }

  void everyCopyOfTheOtpIsConcealed() {
    QFETCH(QString, how);
    HomeScreen* home = showHome();
    emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 30});
    QLabel* otp = home->otpLabel();
    // Without this flag the label offers no selection by mouse, and the password could not be
    // picked out by hand.
    QVERIFY(otp->textInteractionFlags() & Qt::TextSelectableByMouse);
    otp->setFocus();
    QTest::keyClick(otp, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(otp->selectedText(), QStringLiteral("1A2B3C4D"));
    // The arrival of the password has already put it on the clipboard concealed. Overwriting it
    // here makes sure that the checks at the end see the copy made by the user's action.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    if (how == "keys") {
      QTest::keyClick(otp, Qt::Key_C, Qt::ControlModifier);
    } else {
      // Sent straight to the label as if the menu key had been pressed. The menu must open without
      // blocking, because the steps that look for it run after sendEvent() returns.
      QContextMenuEvent event(QContextMenuEvent::Keyboard, otp->rect().center(),
                              otp->mapToGlobal(otp->rect().center()));
      QApplication::sendEvent(otp, &event);
      QMenu* menu = otp->findChild<QMenu*>();
      QVERIFY(menu);
      QAction* copy = nullptr;
      for (QAction* action : menu->actions()) {
        // The text is compared whole, so an entry such as "&Copy" would not match; copy then stays
        // null and the check below fails.
        if (action->text() == QStringLiteral("Copy")) copy = action;
      }
      QVERIFY(copy && copy->isEnabled());
      copy->trigger();
      menu->close();
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("1A2B3C4D"));
    QCOMPARE(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));
  }

  void failuresOpenTheirDialogs_data() {
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // For a refusal the message column is both what is sent in the state and what the dialog must
    // show.
    QTest::newRow("refused") << false << "Request failed"
                             << "Closed for maintenance";
    // Error carries no text here, so title and message are the screen's own. The comparison is
    // exact, and the space at the end counts.
    QTest::newRow("no usable answer") << true << "Network Error"
                                      << "Please check your connectivity ";
  }

  void failuresOpenTheirDialogs() {
    QFETCH(bool, isError);
    QFETCH(QString, title);
    QFETCH(QString, message);
    HomeScreen* home = showHome();
    emitOtp(home, GeneratingOtp{});
    if (isError)
      emitOtp(home, Error{});
    else
      emitOtp(home, GenerateOtpFailed{"503", message});
    QCOMPARE(openErrorDialogs().size(), 1);
    QCOMPARE(openErrorDialogs()[0]->titleLabel()->text(), title);
    QCOMPARE(openErrorDialogs()[0]->messageLabel()->text(), message);
    // A failure with a code like "503" leaves the user signed in; compare the "401" case, which
    // goes back to login.
    QCOMPARE(router().stackNames().last(), QStringLiteral("HomeRoute"));
    QVERIFY(!home->isLoading());
    QVERIFY(home->generateButton()->hasAction());
  }

  void tokenExpiredReturnsToLoginAndDropsTheErrorThatFollows() {
    HomeScreen* home = showHome();
    emitOtp(home, GeneratingOtp{});
    // The code "401" takes the home screen off the stack at once. The Error emitted next reaches a
    // screen that has already left, and must open no dialog over the login route.
    emitOtp(home, GenerateOtpFailed{"401", "Token Expired"});
    emitOtp(home, Error{});
    QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));
    QCOMPARE(openErrorDialogs().size(), 0);
    // Gives deferred deletions time to run. After that an overlay may still exist, but it must not
    // be visible.
    QTest::qWait(20);
    for (ProgressOverlay* overlay : window_->findChildren<ProgressOverlay*>()) {
      QVERIFY(!overlay->isVisible());
    }
  }

  void logOutReturnsToLogin() {
    HomeScreen* home = showHome();
    emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 0});
    QTest::mouseClick(home->logOutButton(), Qt::LeftButton);
    QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));
    // Logging out in the middle of a countdown has to stop the ticker too, not just change the
    // route.
    QVERIFY(!ticker_->active);
  }

  void pausesReturnToLoginAndTheNextVisitStartsHidden_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("session locked") << "lock";
    QTest::newRow("window minimised") << "minimise";
    QTest::newRow("while a request runs") << "request";
  }

  void pausesReturnToLoginAndTheNextVisitStartsHidden() {
    QFETCH(QString, how);
    auto lock = std::make_unique<FakeLock>();
    FakeLock* fake = lock.get();
    // The lifecycle object takes the lock over, while fake stays as a borrowed pointer for
    // triggering it. It is usable until the source is replaced at the end of the test.
    AppLifecycle::instance().setSessionLockSource(std::move(lock));
    HomeScreen* home = showHome();
    if (how == "request") {
      // No password arrives in this row, so a countdown may not have been started and ticker_ can
      // still be null below.
      emitOtp(home, GeneratingOtp{});
    } else {
      emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 30});
    }
    if (how == "minimise") {
      // Minimising is reported through window events, hence the polling. The window is restored
      // afterwards so that the second visit takes place in a normal one.
      window_->showMinimized();
      QTRY_COMPARE(router().stackNames().last(), QStringLiteral("LoginRoute"));
      window_->showNormal();
    } else {
      // Also serves the "request" row, which differs in the state of the screen and not in the
      // kind of pause.
      fake->lock();
    }
    QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));
    QVERIFY(!ticker_ || !ticker_->active);
    QTest::qWait(20);
    // Stricter than hidden: an overlay from the interrupted request must be gone from the window
    // altogether.
    QCOMPARE(window_->findChildren<ProgressOverlay*>().size(), 0);
    // The second visit builds a new screen, so neither the old password nor a disabled button may
    // carry over.
    HomeScreen* again = showHome();
    QCOMPARE(again->otpLabel()->text(), QStringLiteral("********"));
    QVERIFY(again->generateButton()->hasAction());
    // The lifecycle object is shared by the process, so the fake is taken out again before the
    // next test.
    AppLifecycle::instance().setSessionLockSource(nullptr);
  }

  // The optional update screen lies over the home screen: a pause still ends the signed-in
  // session (both screens go, the login screen takes their place), except while the installer
  // runs, which closes the program itself when it has finished.
  void aPauseOverTheUpdateScreenEndsTheHomeScreenUnlessTheInstallerRuns_data() {
    QTest::addColumn<QString>("updateState");
    QTest::addColumn<bool>("homeEnds");
    // With an empty updateState nothing is emitted, and the update screen stays as it was when it
    // opened.
    QTest::newRow("update offered") << "" << true;
    QTest::newRow("downloading") << "downloading" << true;
    QTest::newRow("download failed") << "failed" << true;
    QTest::newRow("installer running") << "installing" << false;
  }

  void aPauseOverTheUpdateScreenEndsTheHomeScreenUnlessTheInstallerRuns() {
    QFETCH(QString, updateState);
    QFETCH(bool, homeEnds);
    // The real update screen; its installer steps are never reached here.
    router().setScreenBuilder(AppUpdateRoute::kName,
                              [](const RouteArgs&) { return new AppUpdateScreen(false); });
    // QPointer becomes null when the screen is deleted, which lets the test see that the object is
    // really gone and not just off the stack.
    QPointer<HomeScreen> home = showHome();
    emitOtp(home, GeneratedOtp{"1A2B3C4D", 1, 30});
    router().push(AppUpdateRoute(false));
    QPointer<AppUpdateScreen> update = qobject_cast<AppUpdateScreen*>(router().currentScreen());
    QVERIFY(update);
    // Works as emitOtp() does: the state is played to the screen and nothing is downloaded or
    // installed.
    auto emitUpdate = [&](const InstallerUpdateState& state) {
      emit update->cubit()->stateChanged(state);
    };
    if (updateState == "downloading") emitUpdate(InstallerDownloading{0.3});
    if (updateState == "failed") emitUpdate(InstallerDownloadFailed{});
    if (updateState == "installing") emitUpdate(InstallerInstalling{});
    // Reports the pause directly, without a window event or a lock source, so the stack can be
    // checked on the next line.
    AppLifecycle::instance().reportPaused();
    if (homeEnds) {
      QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));
      QVERIFY(!ticker_ || !ticker_->active);
      QTRY_VERIFY(!home && !update);  // the OTP and the auth code are gone with the screen
      return;
    }
    QCOMPARE(router().stackNames(),
             (QStringList{"EntryPointRoute", "HomeRoute", "AppUpdateRoute"}));
    QVERIFY(home && update);
    // The installer failed: the next pause ends the session as usual.
    emitUpdate(InstallerReady{});
    // The pause during the installation had no effect on the stack; it takes this new one, after
    // the installer state changed, to end the session.
    AppLifecycle::instance().reportPaused();
    QCOMPARE(router().stackNames(), (QStringList{"EntryPointRoute", "LoginRoute"}));
  }

  void theUpdateOfferOpensTheDialogOnce() {
    HomeScreen* home = showHome(
        R"({"authCode":"A-2","updateAvailable":"YES","UpdateMessage":"Version 2 is out"})");
    QCOMPARE(home->authCode(), QStringLiteral("A-2"));
    // Held in a QPointer because the dialog may be deleted once it closes; the check after "later"
    // accepts either outcome.
    QPointer<OptionalUpdateDialog> dialog = home->updateDialog();
    QVERIFY(dialog);
    QCOMPARE(window_->findChildren<OptionalUpdateDialog*>().size(), 1);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("App Update Available"));
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Version 2 is out"));
    QVERIFY(dialog->messageLabel()->alignment() & Qt::AlignHCenter);
    // A click outside the card leaves it open.
    dialog->scaleAnimation()->setCurrentTime(OptionalUpdateDialog::kScaleMs);
    // The card starts about 12 pixels in from the left edge, so (3, 3) hits the dialog beside it.
    // The animation is moved to its end first, because the card grows from a scale of 0.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog && !dialog->isClosed());
    // A repaint of the screen must not bring the offer up a second time.
    home->update();
    QTest::qWait(20);
    QCOMPARE(window_->findChildren<OptionalUpdateDialog*>().size(), 1);  // not shown twice
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    QVERIFY(!dialog || dialog->isClosed());
    QCOMPARE(router().stackNames().last(), QStringLiteral("HomeRoute"));
  }

  void theDialogLooksAsDesigned() {
    bool updated = false;
    QPointer<OptionalUpdateDialog> dialog = Constants::showOptionalAppUpdateDialog(
        window_.get(), [&] { updated = true; }, "m");
    QCOMPARE(dialog->scaleAnimation()->duration(), 300);
    // Read before the event loop has run, so the animation is still at its start.
    QCOMPARE(dialog->scale(), 0.0);
    dialog->scaleAnimation()->setCurrentTime(OptionalUpdateDialog::kScaleMs);
    QTRY_VERIFY(dialog->card()->isVisible());
    const int inset = dialog->card()->geometry().left();
    // 500 / 41.14 is about 12.15. Widget geometry is in whole pixels, so one pixel of difference
    // is allowed.
    QVERIFY(qAbs(inset - 500 / 41.1428571429) <= 1.0);
    // QRect::right() is left + width - 1, hence the + 1 to get the real edge, expected at about
    // 487.85.
    QVERIFY(qAbs(dialog->card()->geometry().right() + 1 - (500 - 500 / 41.1428571429)) <= 1.0);
    QVERIFY(dialog->laterButton()->x() < dialog->updateButton()->x());
    QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
    QVERIFY(updated);
    QVERIFY(!dialog || dialog->isClosed());
  }

  void checkUpdateReadsTheLoginBodyStrictly_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");  // "available:CODE:MESSAGE", "none:CODE" or "failed"
    QTest::newRow("YES with a message")
        << R"({"authCode":"c","updateAvailable":"YES","UpdateMessage":"m"})"
        << "available:c:m";
    QTest::newRow("NO") << R"({"authCode":"c","updateAvailable":"NO"})"
                        << "none:c";
    QTest::newRow("no updateAvailable") << R"({"authCode":"c"})"
                                        << "none:c";
    // The value is compared exactly: anything but "YES" counts as no update, even when a message
    // is there.
    QTest::newRow("lower-case yes")
        << R"({"authCode":"c","updateAvailable":"yes","UpdateMessage":"m"})"
        << "none:c";
    QTest::newRow("other entries ignored") << R"({"authCode":"c","x":[1]})"
                                           << "none:c";
    // The message is required once an update is announced, because the dialog shows it.
    QTest::newRow("YES without a message") << R"({"authCode":"c","updateAvailable":"YES"})"
                                           << "failed";
    QTest::newRow("no authCode") << R"({"updateAvailable":"NO"})"
                                 << "failed";
    QTest::newRow("authCode null") << R"({"authCode":null})"
                                   << "failed";
    QTest::newRow("authCode a number") << R"({"authCode":12})"
                                       << "failed";
    QTest::newRow("updateAvailable true") << R"({"authCode":"c","updateAvailable":true})"
                                          << "failed";
    // The type of the message is checked even though no update is announced, so a wrong type fails
    // the whole body.
    QTest::newRow("message a number") << R"({"authCode":"c","UpdateMessage":3})"
                                      << "failed";
    QTest::newRow("an array") << R"(["authCode"])"
                              << "failed";
    // Valid JSON, but the top level is a text and not an object.
    QTest::newRow("a JSON text") << R"("authCode")"
                                 << "failed";
    QTest::newRow("not JSON") << "authCode=c"
                              << "failed";
  }

  void checkUpdateReadsTheLoginBodyStrictly() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    AppUpdateCubit cubit;
    QStringList emitted;
    // Turns each state into a short text. A failure gets a "!" when it carries a reason, so
    // "failed" without one can be told apart.
    connect(&cubit, &AppUpdateCubit::stateChanged, this, [&](const AppUpdateState& s) {
      if (const auto* a = std::get_if<UpdateAvailable>(&s))
        emitted << "available:" + a->authCode + ":" + a->updateMessage;
      else if (const auto* n = std::get_if<UpdateNotAvailable>(&s))
        emitted << "none:" + n->authCode;
      else if (const auto* f = std::get_if<UpdateCheckFailed>(&s))
        emitted << "failed" + QString(f->reason.isEmpty() ? "" : "!");
      else
        emitted << "init";
    });
    // A body that breaks the rules is a state with the reason, never an exception.
    cubit.checkUpdate(body);
    // A "failed" row is compared with "failed!", which demands a reason. The list has one entry,
    // so a second state, or none, would fail as well.
    QCOMPARE(emitted, QStringList{expected == "failed" ? QStringLiteral("failed!") : expected});
    QCOMPARE(std::holds_alternative<UpdateCheckFailed>(cubit.state()), expected == "failed");
  }

  void anUnreadableLoginBodyLeavesTheAuthCodeEmpty() {
    HomeScreen* home = showHome(QStringLiteral("not json"));
    QTest::qWait(20);
    QVERIFY(home->authCode().isEmpty());
    QVERIFY(!home->updateDialog());
    // The home screen stays usable without an auth code; the failed check opens no offer and does
    // not disable the button.
    QVERIFY(home->generateButton()->hasAction());
  }

  void concealedClipboardContentCarriesEachDesktopsHints() {
    // The function returns a raw pointer, and the caller owns the result.
    std::unique_ptr<QMimeData> windows(
        CopyService::concealedMimeData("12345678", CopyService::Desktop::windows));
    QCOMPARE(windows->text(), QStringLiteral("12345678"));
    // Windows reads these two formats as a 32-bit number, where 0 means no. The count is given
    // because a literal of zero bytes would end at the first one.
    const QByteArray zero(4, '\0');
    // Under the very names Windows looks for (Qt registers a MIME type's whole text as the name).
    QVERIFY(windows->hasFormat("ExcludeClipboardContentFromMonitorProcessing"));
    QCOMPARE(windows->data("CanIncludeInClipboardHistory"), zero);
    QCOMPARE(windows->data("CanUploadToCloudClipboard"), zero);
    std::unique_ptr<QMimeData> desktop(
        CopyService::concealedMimeData("12345678", CopyService::Desktop::freedesktop));
    QCOMPARE(desktop->text(), QStringLiteral("12345678"));
    QCOMPARE(desktop->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    // The serial number stays plain.
    CopyService().copyToClipboard("0123456789");
    // A normal copy replaces the clipboard content without the hint, so the marking comes from the
    // concealed path and not from CopyService as a whole.
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
  }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include below is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
