// The size rule and the shared button: its look per colour and action, a given width, an action
// given later.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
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
#include "shell/services/copy_service.h"
#include "shell_test_support.h"

using namespace quelmor;
using quelmor::test::ControlWindow;
using quelmor::test::paste;
using quelmor::test::pixelAt;

// Checks kDeviceWidth and kDeviceHeight as divisions of the content area, and ReusableButton
// through its reported colours, its size, a painted pixel and its answer to a click. Each test has
// its own ControlWindow on the stack and creates its widgets with new under window.widget, which
// owns them as their Qt parent. QtTest runs buttonLookFollowsColourAndAction once per row of the
// table that the slot of the same name ending in _data fills.
class SizeRuleAndButtonTest : public QObject {
  Q_OBJECT

 private slots:
  void sizeRuleIsAFractionOfTheContentArea() {
    ControlWindow window;
    auto* child = new QWidget(&window.widget);
    // The factor divides the content width of 500, so about 14.58 is expected here. QCOMPARE
    // compares doubles with a relative tolerance, so a difference in the last bits does not fail
    // the test.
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
    QTest::newRow("white with action")
        << QColor(Qt::white) << true << QColor(Qt::white) << brandColor();
    // A colour close to the brand colour counts as any other colour: it stays the fill, and the
    // label takes the brand colour instead of white.
    QTest::newRow("almost brand is not brand")
        << QColor(0x95, 0x29, 0x8F) << true << QColor(0x95, 0x29, 0x8F) << brandColor();
  }

  void buttonLookFollowsColourAndAction() {
    QFETCH(QColor, colour);
    QFETCH(bool, withAction);
    QFETCH(QColor, fill);
    QFETCH(QColor, label);
    ControlWindow window;
    int taps = 0;
    ReusableButton::Action action;
    // In the row without an action the empty Action is passed on as it is, and that alone must
    // give the grey fill and a disabled button.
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
    ControlWindow window;
    int taps = 0;
    // 600 is wider than the 500 of the content area, so the result shows that a given width is not
    // cut to fit. The button is not put into window.column, so no layout resizes it.
    auto* button = new ReusableButton("Log In", {}, brandColor(), 600, &window.widget);
    window.show();
    QCOMPARE(button->width(), 600);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 0);
    button->setAction([&taps] { ++taps; });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }
};

QTEST_MAIN(SizeRuleAndButtonTest)
#include "size_rule_and_button_test.moc"
