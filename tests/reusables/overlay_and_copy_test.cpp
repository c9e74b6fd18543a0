// The progress overlay (blocks all input until dismissed, its blur) and the clipboard copy.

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

class OverlayAndCopyTest : public QObject {
  Q_OBJECT

 private slots:
  void progressOverlayBlocksAllInputUntilDismissed() {
    ControlWindow window;
    int taps = 0;
    auto* button = new ReusableButton(
        "Log In", [&taps] { ++taps; }, brandColor(), 200, &window.widget);
    auto* field = new ReusableTextFormField(TextFieldConfig{"PIN", {}, {}, true, true, {}, {}},
                                            &window.widget);
    window.column->addWidget(field);
    window.column->addWidget(button);
    window.show();
    field->setFocus();

    // The overlay is asked for with the button as context but covers the whole window. The
    // QPointer becomes null once the overlay is deleted, which the end of the test waits for.
    QPointer<ProgressOverlay> overlay = ProgressOverlay::showOver(button);
    QCOMPARE(overlay->geometry(), window.widget.rect());
    QCOMPARE(overlay->turnMs(), 1200);
    QCOMPARE(ProgressOverlay::veilColor(), QColor(0, 0, 0, 26));
    // QTest normally delivers these events straight to the widget it is given, so lying on top is
    // not enough: the overlay has to stop input addressed to the widgets behind it.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, "123");
    QTest::keyClick(overlay, Qt::Key_Escape);  // not even Escape removes it
    QCOMPARE(taps, 0);
    QCOMPARE(field->text(), QString());
    QVERIFY(overlay->isVisible());
    const double before = overlay->spinnerPhase();
    // 300 ms is a quarter of the 1200 ms turn, well short of the full turn that would bring the
    // phase back to its old value.
    QTest::qWait(300);
    QVERIFY(overlay->spinnerPhase() != before);  // the spinner turns

    // Dismissing twice must do no harm. The overlay has to outlive the first call, so its deletion
    // waits until events are processed.
    overlay->dismiss();
    overlay->dismiss();
    QTRY_VERIFY(overlay.isNull());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }

  void blurSoftensEdgesButKeepsFlatAreas() {
    // Columns 0 to 9 are white and 10 to 19 black, which leaves one sharp vertical edge in the
    // middle.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < 20; ++y) {
      for (int x = 10; x < 20; ++x) image.setPixelColor(x, y, Qt::black);
    }
    const QImage soft = blurred(image, 1);
    // The outermost columns must keep their exact colour, so nothing from beyond the picture's
    // border may be mixed in.
    QCOMPARE(soft.pixelColor(0, 10), QColor(Qt::white));
    QCOMPARE(soft.pixelColor(19, 10), QColor(Qt::black));
    // On either side of the edge the colours mix: column 9 gets darker than white and column 10
    // lighter than black.
    QVERIFY(soft.pixelColor(9, 10).red() < 255 && soft.pixelColor(10, 10).red() > 0);
  }

  void copyServicePutsPlainTextOnTheClipboard() {
    CopyService service;
    service.copyToClipboard(QStringLiteral("1234567890"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1234567890"));
    // A second copy replaces the first one instead of adding to it.
    service.copyToClipboard(QStringLiteral("AB12CD34"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AB12CD34"));
  }
};

QTEST_MAIN(OverlayAndCopyTest)
#include "overlay_and_copy_test.moc"
