// The error dialog: title, message and Close; closing once whatever the way; the screen behind
// blocked while it is up.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "control_window.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/selectable_label.h"
#include "shell/services/copy_service.h"
#include "shell_test_support.h"

using namespace quelmor;
using quelmor::test::ControlWindow;
using quelmor::test::paste;
using quelmor::test::pixelAt;

class ErrorDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void errorDialogShowsTitleMessageAndClose() {
    ControlWindow window;
    window.show();
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(
        &window.widget, "Please check your connectivity ", "Network Error");
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window.widget);
    QCOMPARE(dialog->geometry(), window.widget.rect());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Network Error"));
    QCOMPARE(dialog->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(dialog->titleLabel()->font().pixelSize(), 17);  // 700 / 40.698...
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Please check your connectivity "));
    QCOMPARE(dialog->messageLabel()->font().pixelSize(), 13);               // 700 / 54.79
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
    ControlWindow window;
    window.show();
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(&window.widget, "", "Request failed");
    QVERIFY(dialog->titleLabel()->isVisible());
    QVERIFY(dialog->closeButton()->isVisible());
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Request failed"));
  }

  // A failure text from the service is shown as the characters it holds: markup is neither drawn
  // nor followed. An image reference would load a local file when read as rich text.
  void errorDialogShowsMarkupLiterally_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("heading") << "Request failed"
                             << "<h1>Account locked</h1>";
    QTest::newRow("local image") << "Request failed"
                                 << "<img src=\"file:IMAGE\" width=200>";
    QTest::newRow("coloured font") << "Request failed"
                                   << "<font color=\"#ff0000\" size=7>Call 0800 000</font>";
    QTest::newRow("markup in the title") << "<b>Request</b> <i>failed</i>"
                                         << "plain";
  }

  void errorDialogShowsMarkupLiterally() {
    QFETCH(QString, title);
    QFETCH(QString, message);
    // A pure red picture on disk: if the dialog loaded it, red pixels would appear on the card.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    message.replace(QStringLiteral("IMAGE"), picture);

    ControlWindow window;
    window.show();
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(&window.widget, message, title);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->slideProgress(), 1.0, 2000);
    for (QLabel* label : {dialog->titleLabel(), dialog->messageLabel()}) {
      // What a screen reader reads is what the label holds, tags and all.
      QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(label);
      QVERIFY(readable);
      QCOMPARE(readable->text(QAccessible::Name), label->text());
    }
    QCOMPARE(dialog->titleLabel()->text(), title);
    QCOMPARE(dialog->messageLabel()->text(), message);
    // Nothing red where the message stands: the picture was not loaded, the colour not applied.
    const QImage card = dialog->messageLabel()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < card.height(); ++y) {
      for (int x = 0; x < card.width(); ++x) {
        const QColor c = card.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++redPixels;
      }
    }
    QCOMPARE(redPixels, 0);
  }

  // A keyboard user sees where the focus is: each control looks different with it.
  void keyboardFocusIsVisible() {
    ControlWindow window;
    auto* brandButton = new ReusableButton(
        "Next", [] {}, brandColor(), std::nullopt, &window.widget);
    auto* whiteButton = new ReusableButton(
        "Reactivate", [] {}, Qt::white, 125.0, &window.widget);
    auto* value = new SelectableLabel("0123456789", &window.widget);
    auto* other = new QPushButton("elsewhere", &window.widget);
    for (QWidget* w : std::initializer_list<QWidget*>{brandButton, whiteButton, value, other}) {
      window.column->addWidget(w);
    }
    window.show();
    auto looksFocused = [&](QWidget* control) -> bool {
      other->setFocus();
      if (!QTest::qWaitFor([&] { return other->hasFocus(); })) return false;
      const QImage without = control->grab().toImage();
      control->setFocus(Qt::TabFocusReason);
      if (!QTest::qWaitFor([&] { return control->hasFocus(); })) return false;
      return control->grab().toImage() != without;
    };
    QVERIFY(looksFocused(brandButton));
    QVERIFY(looksFocused(whiteButton));
    QVERIFY(looksFocused(value));
    QPointer<ErrorDialog> dialog = Constants::kErrorDialogue(&window.widget, "m", "Request failed");
    QTRY_COMPARE_WITH_TIMEOUT(dialog->slideProgress(), 1.0, 2000);
    QVERIFY(dialog->closeButton()->hasFocus());  // the dialog opens with the focus on Close
    const QImage focused = dialog->closeButton()->grab().toImage();
    dialog->closeButton()->clearFocus();
    QVERIFY(dialog->closeButton()->grab().toImage() != focused);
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
    ControlWindow window;
    auto* field = new ReusableTextFormField(TextFieldConfig{"Code", {}, {}, true, false, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.show();
    field->setText("123");
    field->setFocus();
    QPointer<ErrorDialog> dialog =
        Constants::kErrorDialogue(&window.widget, "Wrong code", "Request failed");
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
    ControlWindow window;
    int taps = 0;
    auto* button = new ReusableButton(
        "Next", [&taps] { ++taps; }, brandColor(), std::nullopt, &window.widget);
    auto* field = new ReusableTextFormField(TextFieldConfig{"Code", {}, {}, true, false, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.column->addWidget(button);
    window.show();
    field->setFocus();
    QPointer<ErrorDialog> first =
        Constants::kErrorDialogue(&window.widget, "one", "Request failed");
    QPointer<ErrorDialog> second =
        Constants::kErrorDialogue(&window.widget, "two", "Request failed");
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
};

QTEST_MAIN(ErrorDialogTest)
#include "error_dialog_test.moc"
