// The parts the screens are built from: the busy overlay binding, leavable layers, checked form
// rows, the animated signs, the fade-in, the network-error dialog, pictures fitted to a width, and
// the optional-update dialog's one close.

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

#include <memory>

#include "control_window.h"
#include "protocol/config/asset_loader.h"
#include "reusables/asset_image.h"
#include "reusables/brand.h"
#include "reusables/busy_overlay.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/fade_in.h"
#include "reusables/form_rows.h"
#include "reusables/info_sign.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/question_sign.h"
#include "shell_test_support.h"

using namespace quelmor;
using quelmor::test::ControlWindow;

namespace {

// deleteLater() only posts an event. Sending the posted deletions here, for all objects, lets a
// test check right away that a widget is gone, without waiting for the event loop.
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A layer with a panel in its top-left corner that counts the requests to leave it.
class PanelLayer : public ModalOverlay {
 public:
  // The panel is a child of the layer, which deletes it. It is placed and handed to setLeavable()
  // before open(), so the layer is fully set up when it appears.
  PanelLayer(QWidget* context, bool leavable) : ModalOverlay(context), panel(new QWidget(this)) {
    panel->setGeometry(0, 0, 100, 100);
    if (leavable) setLeavable(panel);
    open();
  }
  QWidget* panel;
  int leaves = 0;

 protected:
  // Counts the request without closing the layer, so one layer can be asked to leave several times
  // in a row.
  void leaveRequested() override { ++leaves; }
};

// The numbers match the "kind" column of the sign test: 0 error, 1 question, and 2 info through
// the default branch. 84 is the side of the square sign in pixels.
std::unique_ptr<AnimatedSign> makeSign(int kind) {
  switch (kind) {
    case 0:
      return std::make_unique<ErrorSign>(84);
    case 1:
      return std::make_unique<QuestionSign>(84);
    default:
      return std::make_unique<InfoSign>(84);
  }
}

}  // namespace

class ScreenPartsTest : public QObject {
  Q_OBJECT

 private slots:
  void busyOverlayIsUpExactlyWhileBusy() {
    ControlWindow window;
    // Created without a parent; adding it to the window's layout gives it one, and with it an
    // owner.
    auto* screen = new QWidget();
    window.column->addWidget(screen);
    window.show();
    // Held by pointer so that the test can destroy the binding while the overlay is up.
    auto binding = std::make_unique<BusyOverlay>(screen);

    binding->follow(false);  // never busy: nothing to remove
    QVERIFY(!binding->overlay());

    binding->follow(true);
    QPointer<ProgressOverlay> first = binding->overlay();
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), &window.widget);  // over the whole window, not the screen
    QVERIFY(first->isVisible());
    binding->follow(true);  // still busy: the same overlay stays
    QCOMPARE(binding->overlay(), first.data());
    // A repeated follow(true) must not stack a second overlay, which would stay behind when the
    // first is removed.
    QCOMPARE(window.widget.findChildren<ProgressOverlay*>().size(), 1);

    binding->follow(false);
    QVERIFY(!binding->overlay());
    // Either outcome is fine at this point: already deleted, or hidden and waiting for its
    // deletion.
    QVERIFY(first.isNull() || !first->isVisible());
    deleteDeferred();
    QVERIFY(first.isNull());

    // Busy again, then the screen (and its binding) goes: the overlay goes with it.
    binding->follow(true);
    QPointer<ProgressOverlay> second = binding->overlay();
    QVERIFY(second);
    // Destroying the binding while still busy has to remove the overlay too, or the window would
    // stay blocked with nothing left to dismiss it.
    binding.reset();
    deleteDeferred();
    QVERIFY(second.isNull());
    QVERIFY(window.widget.findChildren<ProgressOverlay*>().isEmpty());
  }

  void leavableLayerIsLeftByEscapeBackAndTapsBesideItsPanel() {
    ControlWindow window;
    window.show();
    auto* layer = new PanelLayer(&window.widget, true);
    // The click goes to the layer and not to the panel, so the layer has to work out itself that
    // 50, 50 lies within the 100 by 100 panel.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(50, 50));  // on the panel
    QTest::keyClick(layer, Qt::Key_Enter);
    QCOMPARE(layer->leaves, 0);
    // The same click outside the panel's rectangle counts as a request to leave.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(layer->leaves, 1);
    QTest::keyClick(layer, Qt::Key_Escape);
    QCOMPARE(layer->leaves, 2);
    QTest::keyClick(layer, Qt::Key_Back);
    QCOMPARE(layer->leaves, 3);

    // A layer that is not leavable (the progress overlay's kind) ignores all of them.
    auto* fixed = new PanelLayer(&window.widget, false);
    // The same tap and key that were counted above must leave this layer's counter at 0.
    QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::keyClick(fixed, Qt::Key_Escape);
    QCOMPARE(fixed->leaves, 0);
    QVERIFY(fixed->isVisible());
  }

  void checkedRowStacksLabelFieldLineAndHiddenError() {
    ControlWindow window;
    auto* body = new QWidget();
    window.column->addWidget(body);
    auto* column = new QVBoxLayout(body);
    auto* field = new QLineEdit(body);
    // Adds five items to the column in a fixed order: label, a gap of 7 pixels, field, line and
    // error text. The returned row gives access to the line and the error, which change later.
    const CheckedFieldRow row = addCheckedFieldRow(column, QStringLiteral("PIN :"), midGrey(),
                                                   field, 7, QStringLiteral("Wrong PIN"));
    window.show();

    // A failed QCOMPARE leaves the test function, so the itemAt() calls below do not run into a
    // null item when the column is too short.
    QCOMPARE(column->count(), 5);
    auto* label = qobject_cast<QLabel*>(column->itemAt(0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("PIN :"));
    QCOMPARE(label->palette().color(QPalette::WindowText), midGrey());
    QVERIFY(column->itemAt(1)->spacerItem());
    QCOMPARE(column->itemAt(1)->sizeHint().height(), 7);
    QCOMPARE(column->itemAt(2)->widget(), field);
    QCOMPARE(column->itemAt(3)->widget(), row.line);
    QCOMPARE(column->itemAt(4)->widget(), static_cast<QWidget*>(row.error));

    QCOMPARE(row.line->height(), 1);
    QCOMPARE(dividerColor(row.line), brandColor());
    // The colour is read both through dividerColor() and from the palette, so the reported colour
    // and the one used for the background cannot drift apart.
    QCOMPARE(row.line->palette().color(QPalette::Window), brandColor());
    setDividerColor(row.line, errorRed());
    QCOMPARE(dividerColor(row.line), errorRed());
    QCOMPARE(row.line->palette().color(QPalette::Window), errorRed());

    // isHidden() looks at the widget's own state, so this cannot pass merely because a parent is
    // not on screen.
    QVERIFY(row.error->isHidden());
    QCOMPARE(row.error->text(), QStringLiteral("Wrong PIN"));
    QCOMPARE(row.error->accessibleName(), QStringLiteral("Wrong PIN"));
    QCOMPARE(row.error->palette().color(QPalette::WindowText), errorRed());
  }

  // The settled phase is where the finished picture lies in a sign's cycle: 0.8 for the error and
  // question signs, but the very start, 0.0, for the info sign.
  void signsRunTheirCycleAndSettleOnTheFinishedPicture_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("settledPhase");
    QTest::addColumn<QColor>("disc");
    QTest::newRow("error") << 0 << 0.8 << QColor(0xE5, 0x39, 0x35);
    QTest::newRow("question") << 1 << 0.8 << QColor(0x1E, 0x88, 0xE5);
    QTest::newRow("info") << 2 << 0.0 << InfoSign::discColor();
  }
  void signsRunTheirCycleAndSettleOnTheFinishedPicture() {
    QFETCH(int, kind);
    QFETCH(double, settledPhase);
    QFETCH(QColor, disc);
    std::unique_ptr<AnimatedSign> sign = makeSign(kind);
    QCOMPARE(sign->size(), QSize(84, 84));
    QVERIFY(sign->isAnimating());
    // Waiting for the phase to leave 0 gives the later check its meaning for the info sign, which
    // has to return to 0 when it settles.
    QTRY_VERIFY(sign->phase() > 0.0);  // the loop drives the phase

    sign->settle();
    QVERIFY(!sign->isAnimating());
    QCOMPARE(sign->phase(), settledPhase);
    // The finished picture: the disc is filled in its colour (inside the ring, above the mark).
    const QImage picture = sign->grab().toImage();
    // x = 42 is the middle of the 84 pixel width, and y = 13 is near the top of the disc.
    QCOMPARE(picture.pixelColor(42, 13).rgb(), disc.rgb());
  }

  void fadeInStartsTransparentAndEasesIn() {
    // The widget on the stack owns its graphics effect, so the effect goes with it at the end of
    // the test.
    QWidget widget;
    const FadeIn fade = startFadeIn(&widget, 2000);
    QCOMPARE(widget.graphicsEffect(), fade.effect);
    QCOMPARE(fade.effect->opacity(), 0.0);
    QCOMPARE(fade.animation->duration(), 2000);
    QCOMPARE(fade.animation->state(), QAbstractAnimation::Running);
    // Ease-in (0.42, 0, 1, 1): about 0.315 halfway, slower than linear and faster than a
    // quadratic or cubic start.
    fade.animation->setCurrentTime(1000);
    // The bounds shut out the neighbouring curves: halfway, a linear fade would be at 0.5, a
    // quadratic one at 0.25 and a cubic one at 0.125. Setting the time by hand keeps the result
    // independent of the machine's speed.
    QVERIFY2(fade.effect->opacity() > 0.29 && fade.effect->opacity() < 0.34,
             qPrintable(QString::number(fade.effect->opacity())));
    fade.animation->setCurrentTime(2000);
    QCOMPARE(fade.effect->opacity(), 1.0);
  }

  void networkErrorDialogHasTheNetworkErrorTexts() {
    ControlWindow window;
    window.show();
    QPointer<ErrorDialog> dialog = showNetworkErrorDialog(&window.widget);
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Network Error"));
    // The space at the end belongs to the expected text.
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Please check your connectivity "));
    QVERIFY(dialog->closeButton()->hasFocus());
    QCOMPARE(dialog->closeButton()->accessibleName(), QStringLiteral("Close"));
    dialog->closeOnce();
  }

  void picturesShrinkToTheWidthButNeverGrow() {
    test::TempAssetRoot assets(std::nullopt);
    // The loader is one instance shared by the whole process, and it caches text by relative path.
    // Clearing the cache after changing the root keeps entries from an earlier root out of this
    // test.
    AssetLoader::instance().setRoot(assets.path());
    AssetLoader::instance().clearCache();
    const QPixmap natural = loadAssetPixmap("assets/images/error.png");
    QVERIFY(!natural.isNull());
    // The size is in device-independent pixels, so the comparisons also hold for a picture with a
    // higher pixel ratio.
    const QSizeF size = natural.deviceIndependentSize();

    const QPixmap half = loadAssetPixmapFitting("assets/images/error.png", size.width() / 2);
    // Both sides are rounded to whole pixels because half of an odd width or height is not a whole
    // number.
    QCOMPARE(half.deviceIndependentSize().toSize(), (size / 2).toSize());
    const QPixmap wide = loadAssetPixmapFitting("assets/images/error.png", size.width() * 3);
    // Asking for three times the width returns the natural size, since enlarging would only blur
    // the picture.
    QCOMPARE(wide.deviceIndependentSize(), size);
    // A missing picture gives a null pixmap and not an exception, unlike loadString(), so callers
    // have to check isNull().
    QVERIFY(loadAssetPixmapFitting("assets/images/none.png", 100).isNull());
    test::resetProcessState();
  }

  void optionalUpdateDialogClosesOnceOnEscapeWithoutUpdating() {
    ControlWindow window;
    window.show();
    int updates = 0;
    QPointer<OptionalUpdateDialog> dialog = Constants::showOptionalAppUpdateDialog(
        &window.widget, [&] { ++updates; }, "m");
    QSignalSpy closed(dialog.data(), &CardDialog::closed);
    // The entrance is still running here, so the Escape below tests a close in the middle of the
    // animation.
    QCOMPARE(dialog->scaleAnimation()->state(), QAbstractAnimation::Running);
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(dialog->isClosed());
    QVERIFY(!dialog->isVisible());
    // The entrance stops with the close: the card does not come back when it would have ended.
    QCOMPARE(dialog->scaleAnimation()->state(), QAbstractAnimation::Stopped);
    dialog->closeOnce();
    // The closed dialog still exists until its deferred deletion, so its button can be clicked
    // from code. That late click must neither run the update callback nor report a second close.
    dialog->updateButton()->click();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(updates, 0);
    deleteDeferred();
    QVERIFY(dialog.isNull());
  }
};

QTEST_MAIN(ScreenPartsTest)
#include "screen_parts_test.moc"
