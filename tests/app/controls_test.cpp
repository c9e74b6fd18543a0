// The shared controls: size rule, button, text field, error dialog, progress overlay, keyboard
// dismissal and clipboard copy.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/services/copy_service.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "support/shell_test_support.h"

using namespace quelmor;

namespace {

// A 500 x 700 window standing in for the program's window, with a column for the controls.
struct Window {
  QWidget widget;
  QVBoxLayout* column;

  Window() {
    widget.setFixedSize(500, 700);
    setContentAreaWindow(&widget);
    column = new QVBoxLayout(&widget);
  }
  void show() {
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
  }
};

QColor pixelAt(QWidget* widget, QPoint point) { return widget->grab().toImage().pixelColor(point); }

void paste(QLineEdit* field, const QString& text) {
  QApplication::clipboard()->setText(text);
  field->paste();
}

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void sizeRuleIsAFractionOfTheContentArea() {
    Window window;
    auto* child = new QWidget(&window.widget);
    QCOMPARE(kDeviceWidth(child, 34.2857142857), 500 / 34.2857142857);
    QCOMPARE(kDeviceHeight(child, 1.7), 700 / 1.7);
    window.widget.setFixedSize(400, 600);  // read afresh at every call
    QCOMPARE(kDeviceWidth(child, 2), 200.0);
    QCOMPARE(kDeviceHeight(child, 2), 300.0);
  }

  void buttonLookFollowsColourAndAction_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("label");
    const QColor grey(0x9E, 0x9E, 0x9E, 128);
    QTest::newRow("brand with action") << brandColor() << true << brandColor() << QColor(Qt::white);
    QTest::newRow("brand without action") << brandColor() << false << grey << QColor(Qt::white);
    QTest::newRow("white with action") << QColor(Qt::white) << true << QColor(Qt::white)
                                       << brandColor();
    QTest::newRow("almost brand is not brand") << QColor(0x95, 0x29, 0x8F) << true
                                               << QColor(0x95, 0x29, 0x8F) << brandColor();
  }

  void buttonLookFollowsColourAndAction() {
    QFETCH(QColor, colour);
    QFETCH(bool, withAction);
    QFETCH(QColor, fill);
    QFETCH(QColor, label);
    Window window;
    int taps = 0;
    ReusableButton::Action action;
    if (withAction) action = [&taps] { ++taps; };
    auto* button = new ReusableButton("Go", action, colour, std::nullopt, &window.widget);
    window.column->addWidget(button);
    window.show();

    QCOMPARE(button->fillColor(), fill);
    QCOMPARE(button->labelColor(), label);
    QCOMPARE(button->size(), QSize(380, 40));  // content width - 120
    // What is painted: the fill in the middle of the left edge (opaque fills only, the grey
    // blends with the window).
    if (fill.alpha() == 255) QCOMPARE(pixelAt(button, QPoint(6, 20)), fill);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, withAction ? 1 : 0);
    QCOMPARE(button->isEnabled(), withAction);
  }

  void buttonTakesAGivenWidthAndAnActionLater() {
    Window window;
    int taps = 0;
    auto* button = new ReusableButton("Log In", {}, brandColor(), 600, &window.widget);
    window.show();
    QCOMPARE(button->width(), 600);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 0);
    button->setAction([&taps] { ++taps; });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }

  void fieldFiltersTypedAndPastedText_data() {
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits: letters typed") << true << "1a2b3" << "" << "123";
    QTest::newRow("digits: letters pasted") << true << "" << "12ab-34 5" << "12345";
    QTest::newRow("digits: line breaks pasted") << true << "9" << "87\n65\r\n" << "98765";
    QTest::newRow("text: line breaks pasted") << false << "" << "Hello\nWorld\r\n!" << "HelloWorld!";
    QTest::newRow("text: anything else kept") << false << "Ab 1-" << "é?" << "Ab 1-é?";
  }

  void fieldFiltersTypedAndPastedText() {
    QFETCH(bool, digitsOnly);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    Window window;
    QStringList changes;
    auto* field = new ReusableTextFormField(
        TextFieldConfig{"Label", std::nullopt, std::nullopt, digitsOnly, false,
                        [&changes](const QString& text) { changes << text; }, {}},
        &window.widget);
    window.column->addWidget(field);
    window.show();
    field->setFocus();
    QTest::keyClicks(field, typed);
    if (!pasted.isEmpty()) paste(field, pasted);
    QCOMPARE(field->text(), expected);
    QCOMPARE(field->cursorPosition(), expected.size());
    // On change ran with every new text, and never for an edit that was refused entirely.
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last(), expected);
    for (int i = 1; i < changes.size(); ++i) QVERIFY(changes[i] != changes[i - 1]);
  }

  void fieldEnabledMaskingAndComplete() {
    Window window;
    int completes = 0;
    auto* pin = new ReusableTextFormField(
        TextFieldConfig{"Enter your PIN", std::nullopt, KeyboardType::phone, true, true, {},
                        [&completes] { ++completes; }},
        &window.widget);
    auto* serial = new ReusableTextFormField(
        TextFieldConfig{"Enter your Serial Number", false, std::nullopt, false, false, {}, {}},
        &window.widget);
    serial->setText("1234567890");
    window.column->addWidget(pin);
    window.column->addWidget(serial);
    window.show();

    QVERIFY(pin->isEnabled());  // enabled absent: accepts input
    QCOMPARE(pin->echoMode(), QLineEdit::Password);
    QCOMPARE(pin->keyboardType(), KeyboardType::phone);
    QCOMPARE(serial->keyboardType(), KeyboardType::name);
    pin->setFocus();
    QTest::keyClicks(pin, "4321");
    QCOMPARE(pin->text(), QStringLiteral("4321"));
    QVERIFY(pin->displayText() != pin->text());
    QTest::keyClick(pin, Qt::Key_Return);
    QCOMPARE(completes, 1);

    // Disabled: shows its text, takes neither focus nor input.
    QVERIFY(!serial->isEnabled());
    QCOMPARE(serial->focusPolicy(), Qt::NoFocus);
    serial->setFocus();
    QVERIFY(!serial->hasFocus());
    QTest::keyClicks(serial, "99");
    QCOMPARE(serial->text(), QStringLiteral("1234567890"));
    QCOMPARE(serial->displayText(), QStringLiteral("1234567890"));
  }

  void fieldShowsItsLabelOnlyWhileEmpty() {
    Window window;
    auto* field = new ReusableTextFormField(TextFieldConfig{"Activation Code", {}, {}, true, false, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.show();
    const QImage empty = field->grab().toImage();
    field->setText("1");
    const QImage filled = field->grab().toImage();
    field->clear();
    const QImage emptyAgain = field->grab().toImage();
    QCOMPARE(field->label(), QStringLiteral("Activation Code"));
    QVERIFY(empty != filled);
    QCOMPARE(empty, emptyAgain);
  }

  void errorDialogShowsTitleMessageAndClose() {
    Window window;
    window.show();
    QPointer<ErrorDialog> dialog =
        Constants::kErrorDialogue(&window.widget, "Please check your connectivity ", "Network Error");
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window.widget);
    QCOMPARE(dialog->geometry(), window.widget.rect());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Network Error"));
    QCOMPARE(dialog->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(dialog->titleLabel()->font().pixelSize(), 17);  // 700 / 40.698...
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Please check your connectivity "));
    QCOMPARE(dialog->messageLabel()->font().pixelSize(), 13);  // 700 / 54.79
    QCOMPARE(dialog->messageLabel()->x() - dialog->titleLabel()->x(), 24);  // 500 / 20.57
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Close"));
    QCOMPARE(dialog->closeButton()->width(), dialog->card()->width() - 32);
    QCOMPARE(ErrorDialog::dimColor(), QColor(0, 0, 0, 138));
    QVERIFY(dialog->sign()->isAnimating());
    // It slides in from above over one second and ends centred.
    QCOMPARE(dialog->slideAnimation()->duration(), 1000);
    QVERIFY(dialog->card()->geometry().bottom() < window.widget.height() / 2);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->slideProgress(), 1.0, 2000);
    QVERIFY(qAbs(dialog->card()->geometry().center().y() - 350) <= 1);
    QCOMPARE(dialog->card()->x() + dialog->card()->width() / 2, 250);
    // A dim pixel in a corner of the window: black at 0.54 over the window's background.
    const QColor corner = window.widget.grab().toImage().pixelColor(3, 3);
    const QColor background = window.widget.palette().color(QPalette::Window);
    QVERIFY(qAbs(corner.red() - qRound(background.red() * (1 - 138 / 255.0))) <= 1);
  }

  void errorDialogWithEmptyMessageStillShowsTitleAndClose() {
    Window window;
    window.show();
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(&window.widget, "", "Request failed");
    QVERIFY(dialog->titleLabel()->isVisible());
    QVERIFY(dialog->closeButton()->isVisible());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Request failed"));
  }

  // Each way of closing closes the dialog exactly once; the later requests are ignored, and the
  // screen behind keeps its state.
  void errorDialogClosesOnce_data() {
    QTest::addColumn<int>("how");  // 0 Close, 1 tap outside, 2 Escape
    QTest::newRow("Close") << 0;
    QTest::newRow("tap outside") << 1;
    QTest::newRow("Escape") << 2;
  }

  void errorDialogClosesOnce() {
    QFETCH(int, how);
    Window window;
    auto* field = new ReusableTextFormField(TextFieldConfig{"Code", {}, {}, true, false, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.show();
    field->setText("123");
    field->setFocus();
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(&window.widget, "Wrong code", "Request failed");
    QVERIFY(!field->hasFocus());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->slideProgress(), 1.0, 2000);
    int closes = 0;
    connect(dialog, &ErrorDialog::closed, this, [&closes] { ++closes; });

    // A tap on the card itself does not close it.
    QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, QPoint(10, dialog->card()->height() / 2));
    QCOMPARE(closes, 0);

    auto closeTheWay = [&](int way) {
      if (way == 0) QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
      if (way == 1) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
      if (way == 2) QTest::keyClick(dialog, Qt::Key_Escape);
    };
    closeTheWay(how);
    QCOMPARE(closes, 1);
    QVERIFY(dialog->isClosed());
    QVERIFY(!dialog->isVisible());
    QVERIFY(field->hasFocus());  // the focus is back where it was
    for (int other = 0; other < 3; ++other) {
      if (dialog) closeTheWay(other);
    }
    dialog->closeOnce();
    QCOMPARE(closes, 1);
    QTRY_VERIFY(dialog.isNull());  // removed
    QCOMPARE(field->text(), QStringLiteral("123"));
  }

  void errorDialogBlocksTheScreenBehind() {
    Window window;
    int taps = 0;
    auto* button = new ReusableButton("Next", [&taps] { ++taps; }, brandColor(), std::nullopt,
                                      &window.widget);
    auto* field = new ReusableTextFormField(TextFieldConfig{"Code", {}, {}, true, false, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.column->addWidget(button);
    window.show();
    field->setFocus();
    QPointer<ErrorDialog> first = Constants::kErrorDialogue(&window.widget, "one", "Request failed");
    QPointer<ErrorDialog> second = Constants::kErrorDialogue(&window.widget, "two", "Request failed");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, "12");
    QCOMPARE(taps, 0);
    QCOMPARE(field->text(), QString());
    // Several dialogs close separately, topmost first.
    QTest::keyClick(second, Qt::Key_Escape);
    QVERIFY(second->isClosed());
    QVERIFY(!first->isClosed());
    QVERIFY(!field->hasFocus());  // the first dialog still covers the screen
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    QVERIFY(first->isClosed());
    QTRY_VERIFY(first.isNull() && second.isNull());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QTest::keyClicks(field, "12");
    QCOMPARE(field->text(), QStringLiteral("12"));
  }

  void progressOverlayBlocksAllInputUntilDismissed() {
    Window window;
    int taps = 0;
    auto* button = new ReusableButton("Log In", [&taps] { ++taps; }, brandColor(), 200,
                                      &window.widget);
    auto* field = new ReusableTextFormField(TextFieldConfig{"PIN", {}, {}, true, true, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.column->addWidget(button);
    window.show();
    field->setFocus();

    QPointer<ProgressOverlay> overlay = ProgressOverlay::showOver(button);
    QCOMPARE(overlay->geometry(), window.widget.rect());
    QCOMPARE(overlay->turnMs(), 1200);
    QCOMPARE(ProgressOverlay::veilColor(), QColor(0, 0, 0, 26));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, "123");
    QTest::keyClick(overlay, Qt::Key_Escape);  // not even Escape removes it
    QCOMPARE(taps, 0);
    QCOMPARE(field->text(), QString());
    QVERIFY(overlay->isVisible());
    const double before = overlay->spinnerPhase();
    QTest::qWait(300);
    QVERIFY(overlay->spinnerPhase() != before);  // the spinner turns

    overlay->dismiss();
    overlay->dismiss();
    QTRY_VERIFY(overlay.isNull());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }

  void blurSoftensEdgesButKeepsFlatAreas() {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < 20; ++y) {
      for (int x = 10; x < 20; ++x) image.setPixelColor(x, y, Qt::black);
    }
    const QImage soft = blurred(image, 1);
    QCOMPARE(soft.pixelColor(0, 10), QColor(Qt::white));
    QCOMPARE(soft.pixelColor(19, 10), QColor(Qt::black));
    QVERIFY(soft.pixelColor(9, 10).red() < 255 && soft.pixelColor(10, 10).red() > 0);
  }

  void dismissKeyboardTakesFocusFromFields() {
    Window window;
    auto* screen = new QWidget(&window.widget);
    screen->setFocusPolicy(Qt::StrongFocus);
    auto* field = new ReusableTextFormField(TextFieldConfig{"PIN", {}, {}, true, true, {}, {}}, screen);
    window.column->addWidget(screen);
    window.show();

    // No field has the focus: nothing changes.
    screen->setFocus();
    Constants::kDismissKeyboard(screen);
    QVERIFY(screen->hasFocus());

    field->setFocus();
    QVERIFY(field->hasFocus());
    Constants::kDismissKeyboard(screen);
    QVERIFY(!field->hasFocus());
    QCOMPARE(QApplication::focusWidget(), nullptr);
  }

  void copyServicePutsPlainTextOnTheClipboard() {
    CopyService service;
    service.copyToClipboard(QStringLiteral("1234567890"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1234567890"));
    service.copyToClipboard(QStringLiteral("AB12CD34"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AB12CD34"));
  }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
