// The activation and PIN setup screens, offscreen, in a window like the program's with the real
// router, against the development bank: field rules, Next and Reactivate, the overlay and the
// dialogs, the order-of-typing cases of PIN setup, keyboard use and accessible names.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "client/activation/activate/activate_cubit.h"
#include "client/activation/activate/activate_screen.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "client/activation/set_pin/set_pin_screen.h"
#include "client/route_screens.h"
#include "enrolment_test_support.h"
#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/form_rows.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/title_bar.h"
#include "shell/routes/app_router.h"

using namespace quelmor;
using activate::ActivateScreen;
using setpin::SetPinScreen;

namespace {

// The open error dialog of a window, if any.
ErrorDialog* openDialog(QWidget* window) {
  // A dialog that was closed can still be a child of the window, so the search goes by isClosed()
  // and not by mere presence. Null means none is open, which lets the tests poll this function
  // until a dialog appears.
  for (ErrorDialog* dialog : window->findChildren<ErrorDialog*>()) {
    if (!dialog->isClosed()) return dialog;
  }
  return nullptr;
}

// Pasting goes through Ctrl+V, not setText(), so the field's own handling of pasted text is what
// gets tested. It overwrites the clipboard, which the activation screen also writes, so call it
// after that screen has shown its serial number.
void paste(QLineEdit* field, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

// Runs each test in a fresh window over one bank shared by the whole class. init() prepares the
// process and then builds the window; the tests push a route, drive the screen with key and mouse
// events, and read the outcome from its widgets, the router's stack and the bank's record of
// requests. Answers arrive through the event loop, so results that depend on them are polled with
// a timeout, while effects the screen owes at once are checked directly.
class EnrolmentScreensTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::EnrolmentBank> bank_;
  // Owns the outlet in which the router shows its screens, so the screen pointers used in a test
  // are good at most until cleanup() resets it.
  std::unique_ptr<QWidget> window_;

  AppRouter& router() { return locator().get<AppRouter>(); }

  // The program's window with the router's outlet, the route stack at the landing screen.
  void openWindow() {
    window_ = std::make_unique<QWidget>();
    window_->setFixedSize(kWindowWidth, kWindowHeight);
    setContentAreaWindow(window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outlet = new QStackedWidget(window_.get());
    layout->addWidget(outlet);
    registerRouteScreens(router());
    // Set after registerRouteScreens() so that this builder takes the place of the registered one
    // for the activation route. It hands the screen a fixed device description, so the serial
    // number does not hang on the machine that runs the test.
    router().setScreenBuilder(ActivateRoute::kName, [](const RouteArgs&) {
      return new ActivateScreen(test::describedBy(test::fixedDevice()));
    });
    router().attach(outlet);
    window_->show();
    // The tests ask isVisible() and look at the focus, and a child widget counts as visible only
    // when its window is shown. A failure here is recorded during init(), and Qt Test then skips
    // the test function.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // The serial number arrives some time after the push, so this waits up to five seconds for it.
  // The result of the wait is dropped: after a timeout the caller still gets the screen, with an
  // empty serial number. Null means another screen is current, so callers check the pointer first.
  ActivateScreen* openActivation() {
    router().push(ActivateRoute());
    auto* screen = qobject_cast<ActivateScreen*>(router().currentScreen());
    if (screen) (void)QTest::qWaitFor([screen] { return !screen->shownSerial().isEmpty(); }, 5000);
    return screen;
  }

  // Unlike openActivation() there is nothing to wait for: the fields can be typed into as soon as
  // the route is pushed.
  SetPinScreen* openSetPin() {
    router().push(SetPinRoute());
    return qobject_cast<SetPinScreen*>(router().currentScreen());
  }

 private slots:
  void initTestCase() { bank_ = std::make_unique<test::EnrolmentBank>(); }
  void init() {
    // Preparation comes first because openWindow() already takes the router from the locator.
    bank_->prepareProcess();
    openWindow();
  }
  void cleanup() {
    // The window goes before the process state is ended, so no screen outlives the services it was
    // opened with.
    window_.reset();
    bank_->endProcess();
  }
  void cleanupTestCase() { bank_.reset(); }

  void activationShowsAndCopiesItsSerialNumber() {
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    QCOMPARE(screen->shownSerial().size(), 10);
    QCOMPARE(screen->serialLabel()->text(), screen->shownSerial());
    // A screen reader reads the number itself, and what it is from the description.
    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(screen->serialLabel());
    QVERIFY(readable);
    QCOMPARE(readable->text(QAccessible::Name), screen->shownSerial());
    QVERIFY(readable->text(QAccessible::Description).startsWith(QStringLiteral("Serial Number")));
    QVERIFY(readable->state().focusable);
    // The test never asked for a copy: the screen put the number on the clipboard itself when it
    // became known.
    QCOMPARE(QGuiApplication::clipboard()->text(), screen->shownSerial());
    QCOMPARE(screen->titleBar()->titleLabel()->text(), QStringLiteral("Generate Serial Key"));
    // An empty code keeps Next off but is not an error, so the message stays hidden until
    // something has been typed.
    QVERIFY(!screen->nextButton()->isEnabled());
    QVERIFY(screen->invalidCodeLabel()->isHidden());
    // The clipboard is not written again while the state stays current.
    QGuiApplication::clipboard()->setText("something else");
    // repaint() paints at once and the short wait lets queued events run, so a copy tied to either
    // would overwrite the text set above.
    screen->repaint();
    QTest::qWait(20);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("something else"));
  }

  // Without readable shared secrets no serial number can be made: the customer is told at once
  // instead of facing an empty serial number and a Next that never comes on.
  void activationWithoutSecretsShowsTheFailureDialog() {
    test::TempFolder unreadable;
    // The assets are copied so that info.txt can be removed without touching the bank's own
    // folder, which the other tests go on using.
    std::filesystem::copy(bank_->assetRoot(), unreadable.path(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(unreadable.path() / "assets" / "info.txt");
    AssetLoader::instance().setRoot(unreadable.path());
    // Changing the root is not enough: an info.txt loaded earlier must not be answered from the
    // cache.
    AssetLoader::instance().clearCache();
    // Has to be announced before the push that causes it. It is also a check, since Qt Test fails
    // the test if the expected warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no serial number could be made"));
    // Pushed directly because openActivation() would sit out its five seconds waiting for a serial
    // number that cannot come.
    router().push(ActivateRoute());
    auto* screen = qobject_cast<ActivateScreen*>(router().currentScreen());
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(window_.get()), 5000);
    ErrorDialog* dialog = openDialog(window_.get());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("No Serial Number"));
    QCOMPARE(dialog->messageLabel()->text(), QString::fromUtf8(ActivateScreen::kNoSerialMessage));
    QVERIFY(screen->shownSerial().isEmpty());
    // A typed code still cannot be sent without a serial number.
    QTest::keyClicks(screen->codeField(), "1234567890");
    QVERIFY(!screen->nextButton()->isEnabled());
    dialog->closeOnce();
    QCOMPARE(router().stackNames().last(), QStringLiteral("ActivateRoute"));
  }

  // Typing goes to the activation code as soon as the screen appears, not to the back arrow.
  void theCodeFieldHasTheFocusWhenActivationAppears() {
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->codeField()));
    // The keys go to whatever has the focus, not to the code field by name; otherwise the test
    // would pass even with the focus elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0123456789"));
    QVERIFY(screen->nextButton()->isEnabled());
  }

  // What the field accepts, typed or pasted, and what the screen then shows.
  void activationCodeFieldRules_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("invalidShown");
    QTest::newRow("9 digits typed") << "012345678" << false << "012345678" << true;
    // The field does not cut off at ten digits: the eleventh is kept and the code is marked
    // invalid, so the customer sees the slip.
    QTest::newRow("11 digits typed") << "01234567890" << false << "01234567890" << true;
    QTest::newRow("10 digits typed") << "0123456789" << false << "0123456789" << false;
    // Letters, the blank and the hyphen are dropped one by one, which leaves exactly the ten
    // digits 0 to 9, a valid code.
    QTest::newRow("letters and blanks typed") << "01a23 45b67-89" << false << "0123456789" << false;
    QTest::newRow("10 digits pasted") << "0123456789" << true << "0123456789" << false;
    QTest::newRow("pasted with blanks") << "01234 5678\n9" << true << "0123456789" << false;
    // Filtering comes before counting: eleven characters are pasted, x and y fall away, and the
    // nine digits left are too few.
    QTest::newRow("9 digits pasted with letters") << "x12345678y9" << true << "123456789" << true;
  }
  void activationCodeFieldRules() {
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, kept);
    QFETCH(bool, invalidShown);
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    ReusableTextFormField* field = screen->codeField();
    if (pasted) {
      paste(field, input);
    } else {
      QTest::keyClicks(field, input);
    }
    QCOMPARE(field->text(), kept);
    QCOMPARE(screen->invalidCodeLabel()->isVisible(), invalidShown);
    QCOMPARE(dividerColor(screen->codeDivider()), invalidShown ? errorRed() : brandColor());
    // Message, divider colour and Next move together here because every row leaves some digits in
    // the field. The empty field is the exception, with neither an error nor Next, and is checked
    // below.
    QCOMPARE(screen->nextButton()->isEnabled(), !invalidShown);
    // Deleting everything: no error, and Next stays off.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(field->text().isEmpty());
    QVERIFY(screen->invalidCodeLabel()->isHidden());
    QCOMPARE(dividerColor(screen->codeDivider()), brandColor());
    QVERIFY(!screen->nextButton()->isEnabled());
  }

  void reactivateGivesANewSerialNumberAndEmptiesTheField() {
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    const QString first = screen->shownSerial();
    QTest::keyClicks(screen->codeField(), "0123456789");
    QVERIFY(screen->nextButton()->isEnabled());
    // The device is fixed, so the time has to differ for the second serial number to differ from
    // the first.
    QTest::qWait(2);  // a later millisecond
    QTest::mouseClick(screen->reactivateButton(), Qt::LeftButton);
    // The field is emptied and Next goes off within the click itself, while the new serial number
    // comes later and is polled for. The old code belonged to the old number.
    QVERIFY(screen->codeField()->text().isEmpty());
    QVERIFY(!screen->nextButton()->isEnabled());
    QTRY_VERIFY(screen->shownSerial() != first);
    QCOMPARE(screen->serialLabel()->text(), screen->shownSerial());
    QCOMPARE(QGuiApplication::clipboard()->text(), screen->shownSerial());
    QCOMPARE(screen->cubit()->serial()->code, screen->shownSerial().toStdString());
  }

  // Next pressed twice (and Enter) while the request runs sends one request; success replaces
  // the activation route by the PIN setup route.
  void nextTwiceSendsOneRequest() {
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    // Registering the shown serial number at the bank yields the code that the bank will accept
    // for it, so this request can succeed.
    const std::string code = bank_->client().registerSerial(screen->shownSerial().toStdString());
    // The delayed answer holds the first request open long enough for the second click and Enter
    // to arrive while it is still running.
    bank_->client().controls({{"answerDelayMs", 400}});
    QTest::keyClicks(screen->codeField(), QString::fromStdString(code));
    // Turns null when the screen is deleted. After the route is replaced the raw pointer must not
    // be used any more.
    QPointer<ActivateScreen> alive(screen);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QVERIFY(screen->isLoading());
    // The overlay exists only while the screen is busy, so the pointer is tested before it is
    // followed.
    QVERIFY(screen->progressOverlay() && screen->progressOverlay()->isVisible());
    QVERIFY(!screen->codeField()->hasFocus());
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QTest::keyClick(screen->codeField(), Qt::Key_Return);
    // ActivateRoute is missing from the expected stack because it is replaced and not covered:
    // there is no activation screen left to go back to.
    QTRY_COMPARE_WITH_TIMEOUT(router().stackNames(),
                              (QStringList{"EntryPointRoute", "SetPinRoute"}), 30000);
    QTRY_VERIFY(!alive);  // the activation screen is gone
    QCOMPARE(bank_->requests("ManageToken/Activate").size(), std::size_t(1));
  }

  void activationFailuresOpenTheirDialogs_data() {
    QTest::addColumn<nlohmann::json>("controls");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // No bank control is needed for a refusal: the code typed by the test was never issued for
    // this serial number.
    QTest::newRow("refused") << nlohmann::json::object() << "Request failed"
                             << "Invalid activation code";
    // The expected message ends with a blank, and the comparison is exact.
    QTest::newRow("HTTP 500") << nlohmann::json{{"httpStatus", 500}} << "Network Error"
                              << "Please check your connectivity ";
  }
  void activationFailuresOpenTheirDialogs() {
    QFETCH(nlohmann::json, controls);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    if (!controls.empty()) bank_->client().controls(controls);
    QTest::keyClicks(screen->codeField(), "1234567890");
    screen->codeField()->setFocus();
    QTest::keyClick(screen->codeField(), Qt::Key_Return);  // Enter activates
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(window_.get()), 30000);
    ErrorDialog* dialog = openDialog(window_.get());
    QCOMPARE(dialog->titleLabel()->text(), title);
    QCOMPARE(dialog->messageLabel()->text(), message);
    QVERIFY(!screen->isLoading());
    QVERIFY(!screen->progressOverlay());
    // A failed activation keeps the typed code and leaves Next on, so the customer can try again
    // at once. PIN setup differs: there a refusal empties the fields.
    QCOMPARE(screen->codeField()->text(), QStringLiteral("1234567890"));
    QVERIFY(screen->nextButton()->isEnabled());
    QCOMPARE(router().stackNames().last(), QStringLiteral("ActivateRoute"));
    dialog->closeOnce();
  }

  void activationWorksByKeyboardAndNamesItsControls() {
    ActivateScreen* screen = openActivation();
    QVERIFY(screen);
    // Tab passes over disabled controls, so the code must be complete for Next to be a stop in the
    // chain.
    QTest::keyClicks(screen->codeField(), "0123456789");
    screen->codeField()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->nextButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->reactivateButton()));
    const QString before = screen->shownSerial();
    QTest::qWait(2);
    QTest::keyClick(screen->reactivateButton(), Qt::Key_Space);  // Space presses it
    QTRY_VERIFY(screen->shownSerial() != before);
    // The serial number comes before the field in the Tab chain.
    screen->codeField()->setFocus();
    QTest::keyClick(screen->codeField(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->serialLabel()));
    // The list type is spelled out because the controls are of different classes. The object name
    // in the failure text tells which one lacks its name or description.
    for (QWidget* control : std::initializer_list<QWidget*>{
             screen->codeField(), screen->nextButton(), screen->reactivateButton(),
             screen->serialLabel(), static_cast<QWidget*>(screen->titleBar()->backButton())}) {
      QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(control);
      QVERIFY2(!readable->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
      QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
    }
    // The back control returns to the landing screen's route.
    QTest::mouseClick(screen->titleBar()->backButton(), Qt::LeftButton);
    QCOMPARE(router().stackNames(), QStringList{"EntryPointRoute"});
  }

  // ---- PIN setup ----

  // Keystrokes into the two fields in a given order; what the screen shows after each.
  void pinTypingOrder_data() {
    // Each step is a two-character prefix for the field followed by the keys, where "<" stands for
    // Backspace. The other columns describe the screen after the last step, not after each one. An
    // empty message means that the label is hidden.
    QTest::addColumn<QStringList>(
        "steps");  // "n:KEYS" into the new PIN, "c:KEYS" into the confirmation
    QTest::addColumn<bool>("confirmEnabled");
    QTest::addColumn<QString>("newPinMessage");
    QTest::addColumn<bool>("mismatchShown");
    const QString invalid = SetPinScreen::kInvalidPin;
    const QString weak = SetPinScreen::kWeakPin;
    QTest::newRow("new then confirmation")
        << QStringList{"n:258036", "c:258036"} << true << "" << false;
    // The new PIN is fine on its own, so the complaint about 25803 against 258036 appears at the
    // confirmation.
    QTest::newRow("confirmation short of one")
        << QStringList{"n:258036", "c:25803"} << false << "" << true;
    QTest::newRow("confirmation then new")
        << QStringList{"c:258036", "n:258036"} << true << "" << false;
    QTest::newRow("weak then confirmation")
        << QStringList{"n:123456", "c:123456"} << true << "" << false;
    QTest::newRow("confirmation then weak")
        << QStringList{"c:123456", "n:123456"} << false << weak << false;
    QTest::newRow("weak alone") << QStringList{"n:111111"} << false << weak << false;
    QTest::newRow("5 digits") << QStringList{"n:25803"} << false << invalid << false;
    QTest::newRow("7 digits") << QStringList{"n:2580361"} << false << invalid << false;
    // Two digits typed and deleted again leave an empty field that still counts as invalid, unlike
    // an emptied activation code.
    QTest::newRow("emptied") << QStringList{"n:25", "n:<<"} << false << invalid << false;
    // Backspace leaves 25803 against the confirmation 258036. The length error is reported and the
    // mismatch is not, so one edit gives one message.
    QTest::newRow("edited after enabled")
        << QStringList{"n:258036", "c:258036", "n:<"} << false << invalid << false;
    // Deleting the last 6 and typing it again restores 258036, and Confirm must come back without
    // the confirmation being touched.
    QTest::newRow("edited back to equal")
        << QStringList{"n:258036", "c:258036", "n:<", "n:6"} << true << "" << false;
    QTest::newRow("letters refused")
        << QStringList{"n:25a8 03x6", "c:258036"} << true << "" << false;
  }
  void pinTypingOrder() {
    QFETCH(QStringList, steps);
    QFETCH(bool, confirmEnabled);
    QFETCH(QString, newPinMessage);
    QFETCH(bool, mismatchShown);
    SetPinScreen* screen = openSetPin();
    QVERIFY(screen);
    for (const QString& step : steps) {
      ReusableTextFormField* field =
          step.startsWith("n:") ? screen->newPinField() : screen->confirmPinField();
      // The first two characters only choose the field, so the keys start at the third.
      for (QChar key : step.mid(2)) {
        if (key == '<') {
          QTest::keyClick(field, Qt::Key_Backspace);
        } else {
          QTest::keyClick(field, key.toLatin1());
        }
      }
    }
    QCOMPARE(screen->confirmButton()->isEnabled(), confirmEnabled);
    QCOMPARE(screen->newPinMessage()->isVisible(), !newPinMessage.isEmpty());
    // The text is compared only when a message is expected; what a hidden label still holds is
    // left open.
    if (!newPinMessage.isEmpty()) QCOMPARE(screen->newPinMessage()->text(), newPinMessage);
    QCOMPARE(dividerColor(screen->newPinDivider()),
             newPinMessage.isEmpty() ? brandColor() : errorRed());
    QCOMPARE(screen->confirmPinMessage()->isVisible(), mismatchShown);
    QCOMPARE(dividerColor(screen->confirmPinDivider()), mismatchShown ? errorRed() : brandColor());
  }

  void setPinScreenLooksAndKeyboard() {
    // The screen comes after the activation's busy state, which took the focus away.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    SetPinScreen* screen = openSetPin();
    QVERIFY(screen);
    // Typing goes to the new PIN as soon as the screen appears.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->newPinField()));
    QCOMPARE(screen->titleBar()->titleLabel()->text(), QStringLiteral("Set PIN"));
    // There is no back control at all here, in contrast to the activation screen, so the pointer
    // itself is null.
    QVERIFY(!screen->titleBar()->backButton());
    QVERIFY(screen->newPinField()->isObscured() && screen->confirmPinField()->isObscured());
    QVERIFY(!screen->confirmButton()->isEnabled());
    screen->newPinField()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->confirmPinField()));
    for (QWidget* control : std::initializer_list<QWidget*>{
             screen->newPinField(), screen->confirmPinField(), screen->confirmButton()}) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
      QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
    }
    // Enter in the new PIN field does nothing, even with a matching confirmation.
    QTest::keyClicks(screen->confirmPinField(), "258036");
    QTest::keyClicks(screen->newPinField(), "258036");
    QVERIFY(screen->confirmButton()->isEnabled());
    QTest::keyClick(screen->newPinField(), Qt::Key_Return);
    QVERIFY(!screen->isLoading());
    // A request would reach the bank only after the event loop has run, so its record is read
    // after a short wait and not straight after the key.
    QTest::qWait(50);
    QVERIFY(bank_->requests("ManageToken/SetPin").empty());
  }

  // A refused PIN: dialog, both fields emptied, Confirm off, the record still inActive.
  void refusedPinEmptiesBothFields() {
    // The whole record is read, changed in two fields and written back, so everything else in it
    // stays as it was. It is done before the screen opens, and it names a serial number that the
    // bank has never activated, which is what brings the refusal.
    User unknown = locator().get<DatabaseService>().getData();
    unknown.serialNumber = "0123456789";
    unknown.activationCode = "1111111111";
    locator().get<DatabaseService>().updateData(unknown);
    SetPinScreen* screen = openSetPin();
    QVERIFY(screen);
    QTest::keyClicks(screen->newPinField(), "258036");
    QTest::keyClicks(screen->confirmPinField(), "258036");
    QTest::keyClick(screen->confirmPinField(), Qt::Key_Return);  // Enter sets the PIN
    QVERIFY(screen->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(window_.get()), 30000);
    ErrorDialog* dialog = openDialog(window_.get());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Request failed"));
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("This token is not activated"));
    QVERIFY(screen->newPinField()->text().isEmpty());
    QVERIFY(screen->confirmPinField()->text().isEmpty());
    // Follows from the emptied fields: both PINs have to be typed again before another attempt.
    QVERIFY(!screen->confirmButton()->isEnabled());
    QVERIFY(!screen->progressOverlay());
    // A refusal must not move the stored state on, or the program would take the token for one
    // whose PIN is set.
    QVERIFY(locator().get<DatabaseService>().getData().appState == AppState::inActive);
    QCOMPARE(router().stackNames().last(), QStringLiteral("SetPinRoute"));
    dialog->closeOnce();
  }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EnrolmentScreensTest)
#include "enrolment_screens_test.moc"
