// The login screen without a bank: the PIN rule and "Log In", the reaction to every state, the
// side menu and the reactivation question by mouse and keyboard, the portal links with a launcher
// double, and the version text.

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>

#include "client/login/login_screen.h"
#include "client/login/side_menu.h"
#include "platform/package_info.h"
#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/question_dialog.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "shell/locator/locator.h"
#include "shell/model/redirct_uri.h"
#include "shell/platform/url_launcher.h"
#include "shell/routes/app_router.h"
#include "shell_test_support.h"

using namespace quelmor;
using namespace quelmor::login;

namespace {

// The number differs on purpose from the 1.1.0 that the platform's own package information
// reports, so a footer showing 9.8.7 proves that the text came from the injected object.
class FixedVersion : public platform::PackageInfo {
 public:
  std::string version() const override { return "9.8.7"; }
};

// Writes down every address it is asked to open; throws when told to.
class RecordingLauncher : public UrlLauncher {
 public:
  void launch(const QUrl& address) override {
    asked << address.toString();
    if (fail) throw UrlLaunchError("refused by the test");
  }
  QStringList asked;
  bool fail = false;
};

// Stands in for the browser: the desktop hands it every address it would open.
class BrowserDouble : public QObject {
  Q_OBJECT

 public:
  // http and file are caught as well as https, so an address that should have been refused shows
  // up in the list instead of starting a real program. Qt calls the handler by its name, so open
  // must stay a slot that takes one QUrl.
  BrowserDouble() {
    for (const char* scheme : {"http", "https", "file"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  // URL handlers are registered for the whole process and point at this object. They have to go
  // before it does, or the next opened address would be sent to a dead receiver.
  ~BrowserDouble() override {
    for (const char* scheme : {"http", "https", "file"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  QStringList opened;

 public slots:
  void open(const QUrl& address) { opened << address.toString(); }
};

// The serial number starts with a zero, so a screen that turned it into a number would show
// 123456789 and fail the comparisons with "0123456789".
User enrolledRecord() {
  return User{"0123456789", "ACT-1", AppState::active, "Windows 11 Pro", "PC-01"};
}

// The base address is on the loopback interface, so even a request sent by mistake stays on this
// machine. Tests for a missing, malformed or http link pass their own text instead.
const char* const kEnv =
    "prod_base_url=https://127.0.0.1:1/\nssp_url=https://ssp.example/portal\n"
    "IB_url=https://ib.example/\n";

// A window like the program's with one login screen whose dependencies the test holds.
struct Fixture {
  // The order counts: the asset root is set before DotEnv::load(), so the given text is the one
  // the links are read from, and the router is registered and attached before the screen that
  // navigates through it exists. With desktopLauncher true the recording launcher is not handed
  // over and its list stays empty; such a test has to watch through BrowserDouble.
  explicit Fixture(const std::string& env = kEnv, bool desktopLauncher = false) : assets(env) {
    AssetLoader::instance().setRoot(assets.path());
    DotEnv::load();
    window.setFixedSize(kWindowWidth, kWindowHeight);
    setContentAreaWindow(&window);
    LoginCubit::Dependencies deps;
    deps.packageInfo = std::make_shared<FixedVersion>();
    if (desktopLauncher) {
      deps.urlLauncher = platformUrlLauncher();
    } else {
      deps.urlLauncher = launcher;
    }
    deps.readRecord = [] { return enrolledRecord(); };
    // The screen navigates through the registry's router; its stack lives in a page of its own.
    locator().registerLazySingleton<AppRouter>([] { return std::make_unique<AppRouter>(); });
    appRouter().attach(&routerOutlet);
    // Notes the name on top of the stack after each change, so the list shows how often the screen
    // navigated as well as where to. A change must leave at least one entry, because last() may
    // not be called on an empty list.
    QObject::connect(&appRouter(), &AppRouter::stackChanged, [this] {
      routes << appRouter().stackNames().last();
      lastArgs = appRouter().topArgs();
    });
    screen = new LoginScreen(deps, &window);
    screen->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    // Connected once the screen is built, so the list starts with the first state after
    // construction. A test that wants only later states clears the list or skips its head with
    // mid().
    QObject::connect(screen->cubit(), &LoginCubit::stateChanged,
                     [this](const LoginState& s) { states << stateName(s); });
    // Focus and isVisible() need a window that is really shown. A timeout is tolerated here, and
    // the checks in the tests then decide.
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }

  // Leaves the field empty but already changed, which is what makes the message appear; a field
  // never touched shows none. It adds ValidPin and then InvalidPin to the recorded states.
  void typeDigitAndDelete() {
    screen->pinField()->setFocus();
    QTest::keyClick(screen->pinField(), Qt::Key_5);
    QTest::keyClick(screen->pinField(), Qt::Key_Backspace);
  }

  // Searches all descendants of the window and gives null when no dialog was opened, which tests
  // use as proof that the customer saw nothing.
  ErrorDialog* errorDialog() const { return window.findChild<ErrorDialog*>(); }

  // Declared first, so it is destroyed last: the temporary assets outlive the window and the
  // screen.
  test::TempAssetRoot assets;
  QStackedWidget routerOutlet;
  QWidget window;
  // Shared with the screen's dependencies, so a test can still set fail or read asked after the
  // screen was built.
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  // Owned by the window through its parent; never delete it here.
  LoginScreen* screen = nullptr;
  QStringList states;
  QStringList routes;
  RouteArgs lastArgs;
};

// Accepts null, because findChild returns null when an overlay was never made or is already
// deleted. Both that and a hidden overlay count as "not shown".
bool isShown(const QWidget* w) { return w && w->isVisible(); }

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot with the same stem, which then runs once per row and reads its columns with QFETCH.
class LoginScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // The asset root, the loaded environment and the registry belong to the process, and each
  // Fixture registers its router anew, so every test and every table row needs a clean start. The
  // reset in cleanup() also runs after a failed check has left a test early.
  void init() { test::resetProcessState(); }
  void cleanup() { test::resetProcessState(); }

  // The field is empty from the start, yet no message may show and the divider keeps the brand
  // colour: the complaint about an empty PIN waits for a first change, while "Log In" is disabled
  // at once.
  void freshScreenShowsNoErrorAndLogInDisabled() {
    Fixture f;
    QCOMPARE(f.screen->titleLabel()->text(), QStringLiteral("Log In"));
    QCOMPARE(f.screen->titleLabel()->font().pixelSize(), 14);  // 700 / 50
    QCOMPARE(f.screen->serialField()->text(), QStringLiteral("0123456789"));
    QVERIFY(!f.screen->serialField()->isEnabled());
    QCOMPARE(f.screen->serialField()->focusPolicy(), Qt::NoFocus);
    QVERIFY(f.screen->pinField()->text().isEmpty());
    QVERIFY(f.screen->pinField()->isObscured());
    QVERIFY(f.screen->pinField()->isDigitsOnly());
    QVERIFY(!f.screen->pinErrorLabel()->isVisible());
    QCOMPARE(f.screen->pinDivider()->palette().color(QPalette::Window), brandColor());
    QVERIFY(!f.screen->loginButton()->isEnabled());
    QCOMPARE(f.screen->loginButton()->width(), 400);  // 600 asked, the form leaves 400
    // Enter in the empty field sends nothing.
    QTest::keyClick(f.screen->pinField(), Qt::Key_Return);
    QVERIFY(f.states.isEmpty());
    // The footer gets the version from the package information.
    QTRY_COMPARE(f.screen->footerLabel()->text(), QStringLiteral("Norvane PC Token version 9.8.7"));
  }

  // Typing goes to the PIN as soon as the screen appears (not to the menu button); a request
  // under way takes the focus away again.
  void thePinFieldHasTheFocusWhenTheScreenAppears() {
    Fixture f;
    // Waits, because focus is settled by the event loop after the window is shown. The keys then
    // go to whichever widget holds the focus, not to the PIN field by name, so the test notices if
    // the menu button has it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.screen->pinField()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("47"));
    QCOMPARE(f.screen->pinField()->text(), QStringLiteral("47"));
    // The signal is emitted by hand: the screen reacts as to a real request, but none is sent. The
    // reaction is direct, so the next line can check it without waiting.
    emit f.screen->cubit()->stateChanged(LogInProgress{});
    QVERIFY(!f.screen->pinField()->hasFocus());
  }

  // The serial number and the version reach a screen reader as values, with what they are.
  void serialAndVersionAreReadByAScreenReader() {
    Fixture f;
    QTRY_VERIFY(f.screen->footerLabel()->text().endsWith(QStringLiteral("9.8.7")));
    // Qt owns and caches the returned interface, so it must not be deleted here.
    QAccessibleInterface* serial = QAccessible::queryAccessibleInterface(f.screen->serialField());
    QVERIFY(serial);
    QCOMPARE(serial->text(QAccessible::Name), QStringLiteral("Serial Number"));
    QCOMPARE(serial->text(QAccessible::Value), QStringLiteral("0123456789"));
    QVERIFY(!serial->text(QAccessible::Description).isEmpty());
    QVERIFY(serial->textInterface());
    QCOMPARE(serial->textInterface()->text(0, serial->textInterface()->characterCount()),
             QStringLiteral("0123456789"));
    QAccessibleInterface* footer = QAccessible::queryAccessibleInterface(f.screen->footerLabel());
    QVERIFY(footer);
    QCOMPARE(footer->text(QAccessible::Name), QStringLiteral("Norvane PC Token version 9.8.7"));
    QVERIFY(!footer->text(QAccessible::Description).isEmpty());
  }

  // Error texts are small: their one red keeps the contrast of readable text on white (4.5:1).
  void errorRedIsReadableOnWhite() {
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted by how
    // bright the eye sees it. Up to 0.03928 a channel is simply divided (10 of 255 is 0.0392),
    // above that the power curve applies (11 of 255 is 0.0431).
    auto luminance = [](const QColor& c) {
      auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    // White has luminance 1, hence 1.05 on top. Pure red (255, 0, 0) has 0.2126 and reaches only
    // 1.05 / 0.2626 = 4.0, so it would fail; the colour's luminance may be at most about 0.183.
    const double contrast = (1.0 + 0.05) / (luminance(errorRed()) + 0.05);
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
  }

  // The fixture only supplies the process-wide set-up. Its own screen cannot be used, since
  // waiting for the window already ran the event loop and may have delivered the version.
  void footerEndsWithVersionBeforeItIsRead() {
    Fixture f;
    // A new screen, before the event loop delivered the version.
    LoginCubit::Dependencies deps;
    // No launcher is given, because this screen opens no link.
    deps.packageInfo = std::make_shared<FixedVersion>();
    deps.readRecord = [] { return enrolledRecord(); };
    LoginScreen fresh(deps);
    // The blank after "version" is part of the text, so the number can follow directly once it
    // arrives.
    QVERIFY(fresh.footerLabel()->text().endsWith(QStringLiteral("version ")));
    QTRY_VERIFY(fresh.footerLabel()->text().endsWith(QStringLiteral("version 9.8.7")));
  }

  void oneDigitTypedAndDeletedShowsTheMessage() {
    Fixture f;
    f.typeDigitAndDelete();
    QVERIFY(f.screen->pinErrorLabel()->isVisible());
    QCOMPARE(f.screen->pinErrorLabel()->text(), QStringLiteral("Pin can not be empty"));
    QCOMPARE(f.screen->pinDivider()->palette().color(QPalette::Window), errorRed());
    QCOMPARE(f.screen->pinErrorLabel()->palette().color(QPalette::WindowText), errorRed());
    QVERIFY(!f.screen->loginButton()->isEnabled());
    // Typing the 5 gives ValidPin and deleting it gives InvalidPin, one state for each change of
    // the text.
    QCOMPARE(f.states, (QStringList{"ValidPin", "InvalidPin"}));
    // Any digit enables "Log In" and hides the message; letters never reach the field.
    QTest::keyClicks(f.screen->pinField(), QStringLiteral("a1"));
    QCOMPARE(f.screen->pinField()->text(), QStringLiteral("1"));
    QVERIFY(f.screen->loginButton()->isEnabled());
    QVERIFY(!f.screen->pinErrorLabel()->isVisible());
  }

  // The screen's reaction to each state: overlay, dialog, PIN field, navigation.
  void reactsToEveryState_data() {
    // An empty dialogTitle means that no dialog may appear, an empty route that the screen must
    // not navigate. overlay and fieldEmptied describe the screen after the state was handled.
    QTest::addColumn<LoginState>("state");
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<QString>("dialogTitle");
    QTest::addColumn<QString>("dialogMessage");
    QTest::addColumn<bool>("fieldEmptied");
    QTest::addColumn<QString>("route");
    QTest::newRow("LogInProgress") << LoginState(LogInProgress{}) << true << ""
                                   << "" << false << "";
    QTest::newRow("ReactivateInProgeress") << LoginState(ReactivateInProgeress{}) << true << ""
                                           << "" << false << "";
    // The text carried by the state must reach the home route unchanged, braces and quotes
    // included; the test compares it whole.
    QTest::newRow("LogInSucced") << LoginState(LogInSucced{"{\"authCode\":\"A1\"}"}) << false << ""
                                 << "" << true << "HomeRoute";
    QTest::newRow("LogInFailed") << LoginState(LogInFailed{"Invalid PIN"}) << false
                                 << "Request failed"
                                 << "Invalid PIN" << true << "";
    QTest::newRow("ReactivateSucced") << LoginState(ReactivateSucced{}) << false << ""
                                      << "" << true << "LandingRoute";
    QTest::newRow("ReactivateFailed")
        << LoginState(ReactivateFailed{"Unknown token"}) << false << "Request failed"
        << "Unknown token" << true << "";
    // The trailing blank belongs to the message, as the label is compared exactly.
    QTest::newRow("Error") << LoginState(Error{}) << false << "Network Error"
                           << "Please check your connectivity " << true << "";
    // The outcome of a portal link leaves a half-typed PIN alone and opens no dialog, unlike the
    // outcome of a login or a reactivation, which empties the field.
    QTest::newRow("UriLaunched") << LoginState(UriLaunched{}) << false << ""
                                 << "" << false << "";
    QTest::newRow("UriLaunchFailed") << LoginState(UriLaunchFailed{}) << false << ""
                                     << "" << false << "";
  }

  void reactsToEveryState() {
    QFETCH(LoginState, state);
    QFETCH(bool, overlay);
    QFETCH(QString, dialogTitle);
    QFETCH(QString, dialogMessage);
    QFETCH(bool, fieldEmptied);
    QFETCH(QString, route);
    Fixture f;
    // The field needs content first, otherwise an emptied field could not be told from one left
    // alone.
    QTest::keyClicks(f.screen->pinField(), QStringLiteral("4711"));
    // Every state arrives after a request was under way, so the overlay must go again.
    emit f.screen->cubit()->stateChanged(LogInProgress{});
    QVERIFY(f.screen->isLoading());
    QVERIFY(isShown(f.window.findChild<ProgressOverlay*>()));
    QVERIFY(!f.screen->pinField()->hasFocus());  // the keyboard was dismissed

    emit f.screen->cubit()->stateChanged(state);
    QCOMPARE(f.screen->isLoading(), overlay);
    // Looked up again, because handling the state may have deleted the overlay found before.
    auto* progress = f.window.findChild<ProgressOverlay*>();
    QCOMPARE(isShown(progress), overlay);
    // No waiting here: the dialog has to exist as soon as the signal returns.
    ErrorDialog* dialog = f.errorDialog();
    QCOMPARE(dialog != nullptr, !dialogTitle.isEmpty());
    if (dialog) {
      QCOMPARE(dialog->titleLabel()->text(), dialogTitle);
      QCOMPARE(dialog->messageLabel()->text(), dialogMessage);
    }
    QCOMPARE(f.screen->pinField()->text().isEmpty(), fieldEmptied);
    // The button follows the field's content. In the two in-progress rows it is therefore expected
    // to stay enabled; the request under way shows in isLoading() and the overlay.
    QCOMPARE(f.screen->loginButton()->isEnabled(), !fieldEmptied);
    // Compares the whole list, so navigating twice to the right page fails too.
    QCOMPARE(f.routes, route.isEmpty() ? QStringList{} : QStringList{route});
    if (route == QLatin1String("HomeRoute")) {
      // Read only for the home route, since std::get throws when the variant holds the arguments
      // of another route.
      QCOMPARE(std::get<HomeRouteArgs>(f.lastArgs).authcode,
               QStringLiteral("{\"authCode\":\"A1\"}"));
    }
  }

  // After a refusal the field is empty and, since the field was changed before, the message
  // shows under it.
  void refusedLoginShowsTheMessageUnderTheEmptiedField() {
    Fixture f;
    // Typing marks the field as changed. When the refusal empties it, the rule for an empty PIN
    // applies at once, so the message shows without another key press.
    QTest::keyClicks(f.screen->pinField(), QStringLiteral("000000"));
    emit f.screen->cubit()->stateChanged(LogInProgress{});
    emit f.screen->cubit()->stateChanged(LogInFailed{"Invalid PIN"});
    QVERIFY(f.screen->pinField()->text().isEmpty());
    QVERIFY(f.screen->pinErrorLabel()->isVisible());
    QVERIFY(!f.screen->loginButton()->isEnabled());
    QVERIFY(f.screen->firstLoad() == false);
  }

  // A portal link opened with an empty field must not enable "Log In" (an empty PIN would be
  // sent); the message is hidden like after every state but InvalidPin.
  void portalLinkWithEmptyFieldKeepsLogInDisabled() {
    Fixture f;
    f.typeDigitAndDelete();
    QVERIFY(f.screen->pinErrorLabel()->isVisible());
    f.screen->openSideMenu();
    QTest::mouseClick(f.screen->sideMenu()->sspTile(), Qt::LeftButton);
    QCOMPARE(f.launcher->asked, QStringList{"https://ssp.example/portal"});
    // The first two entries are ValidPin and InvalidPin from typeDigitAndDelete(), so mid(2)
    // leaves just what the link caused.
    QCOMPARE(f.states.mid(2), (QStringList{"UriLaunching", "UriLaunched"}));
    // After UriLaunched the flag is false although the field is empty. The button can't rely on
    // the flag alone and must look at the text as well, which the next checks pin down.
    QVERIFY(!f.screen->emptyPin());
    QVERIFY(!f.screen->pinErrorLabel()->isVisible());
    QVERIFY(!f.screen->loginButton()->isEnabled());
    // Both ways of sending are tried, the button and Enter, as each needs its own guard against an
    // empty PIN.
    QTest::mouseClick(f.screen->loginButton(), Qt::LeftButton);
    QTest::keyClick(f.screen->pinField(), Qt::Key_Return);
    QCOMPARE(f.states.last(), QStringLiteral("UriLaunched"));  // no login started
  }

  // What the launcher is asked for each link and environment, and what a failure leaves.
  void portalLinksAskTheLauncher_data() {
    QTest::addColumn<QString>("env");
    // 0 stands for the self-service portal and 1 for internet banking, the same positions as in
    // RedirctUri.
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("launcherFails");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("finalState");
    QTest::addColumn<QString>("logLine");
    const QString both = QString::fromUtf8(kEnv);
    QTest::newRow("self-service portal")
        << both << 0 << false << QStringList{"https://ssp.example/portal"} << "UriLaunched"
        << "";
    QTest::newRow("internet banking")
        << both << 1 << false << QStringList{"https://ib.example/"} << "UriLaunched"
        << "";
    // A missing key reads as an empty address, which is still passed on. The recording launcher
    // accepts it, hence UriLaunched; the desktop launcher refuses an empty address, as a test
    // below shows.
    QTest::newRow("IB_url missing") << "prod_base_url=https://127.0.0.1:1/\nssp_url=https://s/\n"
                                    << 1 << false << QStringList{""} << "UriLaunched"
                                    << "";
    QTest::newRow("launcher fails")
        << both << 1 << true << QStringList{"https://ib.example/"} << "UriLaunchFailed"
        << "Could not launch https://ib.example/";
    // The text does not parse as an address, so the launcher is never asked and its list stays
    // empty. The log line still quotes the raw text from the environment.
    QTest::newRow("not a URI") << "prod_base_url=x\nssp_url=https://exa mple/%zz\n"
                               << 0 << false << QStringList{} << "UriLaunchFailed"
                               << "Could not launch https://exa mple/%zz";
  }

  void portalLinksAskTheLauncher() {
    QFETCH(QString, env);
    QFETCH(int, link);
    QFETCH(bool, launcherFails);
    QFETCH(QStringList, asked);
    QFETCH(QString, finalState);
    QFETCH(QString, logLine);
    Fixture f(env.toStdString());
    f.launcher->fail = launcherFails;
    // Has to be set before the launch. Besides hiding the warning it makes the test fail if the
    // warning never comes, so it checks the log line as well.
    if (!logLine.isEmpty()) QTest::ignoreMessage(QtWarningMsg, qPrintable(logLine));
    f.screen->cubit()->launchPages(link == 0 ? RedirctUri::ssp : RedirctUri::ib);
    QCOMPARE(f.launcher->asked, asked);
    QCOMPARE(f.states, (QStringList{"UriLaunching", finalState}));
    QVERIFY(f.errorDialog() == nullptr);  // nothing is shown to the customer
    // Never stuck: the link can be opened again at once.
    f.screen->cubit()->launchPages(RedirctUri::ssp);
    // Two states for each call, UriLaunching and its outcome, make four. Only the number is
    // checked, because the outcome of the second call depends on the row.
    QCOMPARE(f.states.size(), 4);
  }

  void desktopLauncherOpensOnlyHttpsAddresses() {
    BrowserDouble browser;
    auto launcher = platformUrlLauncher();
    // The double has no handler for javascript, so for that address the exception is the only
    // evidence; an http or file address let through would also turn up in browser.opened. The
    // upper-case variant shows that the scheme's case makes no difference.
    for (const char* refused : {"", "file:///bin/sh", "javascript:alert(1)", "http://ib.example/",
                                "HTTP://ib.example/"}) {
      QVERIFY_THROWS_EXCEPTION(UrlLaunchError, launcher->launch(QUrl(refused)));
    }
    QVERIFY(browser.opened.isEmpty());
    launcher->launch(QUrl("https://ib.example/login"));
    // QUrl turns the scheme into lower case, so the list below holds https although HTTPS was
    // given.
    launcher->launch(QUrl("HTTPS://ssp.example/"));
    QCOMPARE(browser.opened, (QStringList{"https://ib.example/login", "https://ssp.example/"}));
  }

  // A portal deployed with a plain http address is never opened: the customer sees nothing
  // happen, and the developer log says which address was refused.
  void httpPortalFromTheEnvironmentIsRefused() {
    // Created before the fixture, so the handlers are in place before the real launcher can open
    // anything.
    BrowserDouble browser;
    Fixture f(
        "prod_base_url=https://127.0.0.1:1/\nssp_url=http://ssp.example/portal\n"
        "IB_url=https://ib.example/\n",
        true);
    QTest::ignoreMessage(QtWarningMsg, "Could not launch http://ssp.example/portal");
    f.screen->cubit()->launchPages(RedirctUri::ssp);
    QCOMPARE(f.states, (QStringList{"UriLaunching", "UriLaunchFailed"}));
    QVERIFY(browser.opened.isEmpty());
    QVERIFY(f.errorDialog() == nullptr);
    // The https link of the same file still opens.
    f.screen->cubit()->launchPages(RedirctUri::ib);
    QCOMPARE(browser.opened, QStringList{"https://ib.example/"});
  }

  // The portal link table passes these positions as plain numbers, and the keys must match the
  // environment's spelling exactly, with IB in capitals.
  void redirctUriKeysAndPositions() {
    QCOMPARE(static_cast<int>(RedirctUri::ssp), 0);
    QCOMPARE(static_cast<int>(RedirctUri::ib), 1);
    QCOMPARE(QString(envKey(RedirctUri::ssp)), QStringLiteral("ssp_url"));
    QCOMPARE(QString(envKey(RedirctUri::ib)), QStringLiteral("IB_url"));
  }

  void versionTextStopsAtTheFirstPlus_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("shown");
    QTest::newRow("build number") << "1.1.0+7"
                                  << "1.1.0";
    QTest::newRow("none") << "1.1.0"
                          << "1.1.0";
    QTest::newRow("two plus signs") << "1.1.0+7+8"
                                    << "1.1.0";
    // With the plus sign in first place nothing is left before it, so the result is empty, not the
    // build number.
    QTest::newRow("only a build") << "+7"
                                  << "";
  }

  void versionTextStopsAtTheFirstPlus() {
    QFETCH(QString, product);
    QFETCH(QString, shown);
    // Everything from the first plus on is dropped, so "1.1.0+7+8" and "1.1.0+7" give the same
    // text.
    QCOMPARE(QString::fromStdString(platform::versionWithoutBuild(product.toStdString())), shown);
  }

  // Asks the real package information, not the double. The literal has to be changed together with
  // the version.
  void linuxVersionIsTheProjectVersion() {
    QCOMPARE(QString::fromStdString(platform::platformPackageInfo()->version()),
             QStringLiteral("1.1.0"));
  }

  void sideMenuHoldsItsEntriesAndExpandsMore() {
    Fixture f;
    QTest::mouseClick(f.screen->menuButton(), Qt::LeftButton);
    SideMenu* menu = f.screen->sideMenu();
    // The menu exists as soon as the click returns, but its panel is still sliding, so only the
    // position is waited for.
    QVERIFY(menu && menu->isVisible());
    QTRY_COMPARE(menu->panel()->x(), 0);  // slid in from the left
    QVERIFY(menu->panel()->width() <= SideMenu::kPanelWidth);
    QCOMPARE(menu->header()->palette().color(QPalette::Window), brandColor());
    QCOMPARE(menu->sspTile()->text(), QStringLiteral("Open Self service Portal"));
    QCOMPARE(menu->ibTile()->text(), QStringLiteral("Open Internet Banking"));
    QCOMPARE(menu->moreTile()->text(), QStringLiteral("More"));
    // y() is relative to the parent widget, so these comparisons hold only while the tiles share
    // one parent.
    QVERIFY(menu->sspTile()->y() < menu->ibTile()->y());
    QVERIFY(menu->ibTile()->y() < menu->moreTile()->y());
    QVERIFY(!menu->reactivateTile()->isVisible());
    QTest::mouseClick(menu->moreTile(), Qt::LeftButton);
    QVERIFY(menu->reactivateTile()->isVisible());
    QCOMPARE(menu->reactivateTile()->text(), QStringLiteral("Reactivate"));
    QVERIFY(menu->reactivateTile()->y() > menu->moreTile()->y());
    // A tap beside the panel closes it; nothing was chosen.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(f.window.width() - 10, 300));
    QTRY_VERIFY(f.screen->sideMenu() == nullptr);
    QVERIFY(f.states.isEmpty());
  }

  // The whole flow by keyboard: menu, "More", "Reactivate", the question; "NO" and Escape send
  // nothing; "Yes" asks for the reactivation with the record read at creation.
  void sideMenuAndQuestionWorkByKeyboard() {
    Fixture f;
    // Tab goes from the menu button straight to the PIN: the serial number field lies outside the
    // keyboard's path.
    f.screen->menuButton()->setFocus();
    QTest::keyClick(f.screen->menuButton(), Qt::Key_Tab);
    QVERIFY(f.screen->pinField()->hasFocus());
    // A digit is needed here, because a disabled "Log In" cannot take the focus and Tab would pass
    // it by.
    QTest::keyClicks(f.screen->pinField(), QStringLiteral("1"));
    QTest::keyClick(f.screen->pinField(), Qt::Key_Tab);
    QVERIFY(f.screen->loginButton()->hasFocus());
    f.screen->pinField()->clear();
    // Drops the states caused by typing and clearing, so the later checks for an empty list speak
    // for the menu and the question alone.
    f.states.clear();

    f.screen->menuButton()->setFocus();
    QTest::keyClick(f.screen->menuButton(), Qt::Key_Space);
    SideMenu* menu = f.screen->sideMenu();
    QVERIFY(menu);
    QVERIFY(menu->sspTile()->hasFocus());
    // From here the keys go to the widget holding the focus, as for a real user; a wrong tab order
    // sends the next key to the wrong place and fails the test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(menu->ibTile()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(menu->moreTile()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(menu->isMoreExpanded());
    // The "Reactivate" tile can be reached by Tab only now that "More" is expanded.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(menu->reactivateTile()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(f.screen->sideMenu() == nullptr);

    auto* question = f.window.findChild<QuestionDialog*>();
    QVERIFY(question);
    QCOMPARE(question->titleLabel()->text(), QStringLiteral("Confirm Reactivation"));
    QCOMPARE(question->messageLabel()->text(),
             QStringLiteral("Are you sure you want to reactivate this device"));
    QCOMPARE(question->confirmButton()->text(), QStringLiteral("Yes"));
    QCOMPARE(question->cancelButton()->text(), QStringLiteral("NO"));
    QVERIFY(question->cancelButton()->hasFocus());  // Enter alone never confirms
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The closed dialog is still asked for its state, so closing must not delete it at once.
    QVERIFY(question->isClosed());
    QVERIFY(f.states.isEmpty());

    // Escape also closes the menu and gives the focus back to the menu button.
    f.screen->menuButton()->setFocus();
    QTest::keyClick(f.screen->menuButton(), Qt::Key_Return);
    QVERIFY(f.screen->sideMenu());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(f.screen->sideMenu() == nullptr);
    QVERIFY(f.screen->menuButton()->hasFocus());
  }

  // Covers the three ways out: cancel button, press outside the box, confirm button. The callback
  // may run only for the last, and once at most; the counter stays 0 after the first two and ends
  // at 1 despite the double press.
  void questionDialogAnswers() {
    Fixture f;
    int confirmed = 0;
    auto* no = new QuestionDialog(&f.window, "T", "M", "Yes", "NO", [&] { ++confirmed; });
    QTest::mouseClick(no->cancelButton(), Qt::LeftButton);
    QVERIFY(no->isClosed());
    auto* outside = new QuestionDialog(&f.window, "T", "M", "Yes", "NO", [&] { ++confirmed; });
    // Five pixels from the corner is outside the centred box but still on the layer that covers
    // the window.
    QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(outside->isClosed());
    QCOMPARE(confirmed, 0);
    auto* yes = new QuestionDialog(&f.window, "T", "M", "Yes", "NO", [&] { ++confirmed; });
    QTest::mouseClick(yes->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(yes->confirmButton(), Qt::LeftButton);  // closed: a second press is ignored
    QVERIFY(yes->isClosed());
    QCOMPARE(confirmed, 1);
    QCOMPARE(QuestionDialog::confirmColor(), QColor(0x4C, 0xAF, 0x50));
    QCOMPARE(QuestionDialog::cancelColor(), QColor(0xF4, 0x43, 0x36));
  }

  void everyControlHasAnAccessibleName() {
    Fixture f;
    // The menu is opened and expanded first, since hidden widgets are skipped below and its tiles
    // would escape the check.
    f.screen->openSideMenu();
    f.screen->sideMenu()->setMoreExpanded(true);
    QStringList unnamed;
    for (QWidget* w : f.window.findChildren<QWidget*>()) {
      // Only widgets that can take the focus need a name here. The serial number and the footer
      // are checked in the screen reader test.
      if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus) continue;
      if (qobject_cast<ModalOverlay*>(w)) continue;  // layers, named by their content
      // accessibleName() returns only a name set explicitly, so a button with nothing but its text
      // counts as unnamed. All offenders are collected, so one run reports the full list.
      if (w->accessibleName().isEmpty())
        unnamed << w->metaObject()->className() + QString(":") + w->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
  }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
