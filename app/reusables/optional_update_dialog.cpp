/*
 * Offers an update with Later and Update buttons, on a card that grows in place. The constructor
 * prepares buttons and animation, then shows the dialog, which leads to enter(): it takes a
 * picture of the card, hides the card and starts the animation. Each step stores a scale and
 * requests a repaint that draws the picture at that size. At the end the real card returns and
 * Update gets the focus.
 */
#include "reusables/optional_update_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include "reusables/brand.h"
#include "reusables/dialog_button.h"
#include "reusables/info_sign.h"
#include "reusables/media_size.h"

namespace quelmor {

namespace {

CardLook updateLook(QWidget* context) {
  CardLook look;
  // Here the inset is a share of the content width instead of the fixed default, so it depends on
  // the window's size when the dialog is created.
  look.sideInset = kDeviceWidth(context, OptionalUpdateDialog::kInsetDivisor);
  look.titleColor = themeOnSurface();
  look.indentMessage = false;
  return look;
}

}  // namespace

OptionalUpdateDialog::OptionalUpdateDialog(QWidget* context, std::function<void()> onUpdate,
                                           const QString& message)
    : CardDialog(
          context, QStringLiteral("optionalUpdate"), QString::fromLatin1(kTitle), message,
          [](int diameter, QWidget* card) { return new InfoSign(diameter, card); },
          updateLook(context)),
      onUpdate_(std::move(onUpdate)) {
  setObjectName(QStringLiteral("optionalUpdateDialog"));
  setAccessibleName(QString::fromLatin1(kTitle));

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  later_ = dialogButton(QStringLiteral("Later"), laterColor(), themeOnSurface(),
                        brandColor().darker(140), card());
  later_->setObjectName(QStringLiteral("optionalUpdateLater"));
  update_ = dialogButton(QStringLiteral("Update"), brandColor(), Qt::white,
                         brandColor().darker(140), card());
  update_->setObjectName(QStringLiteral("optionalUpdateUpdate"));
  buttons->addWidget(later_);
  buttons->addWidget(update_);
  connect(later_, &QPushButton::clicked, this, &OptionalUpdateDialog::closeOnce);
  connect(update_, &QPushButton::clicked, this, [this] {
    // A click that arrives after closing must not run the action a second time.
    if (isClosed()) return;
    // The local copy keeps the action usable whatever closing does to the dialog. Closing comes
    // first, so the action starts with this dialog already closed and may open another.
    std::function<void()> action = onUpdate_;
    closeOnce();
    // Calling an empty std::function would throw, so a dialog without an action just closes.
    if (action) action();
  });

  scale_ = new QVariantAnimation(this);
  scale_->setStartValue(0.0);
  scale_->setEndValue(1.0);
  scale_->setDuration(kScaleMs);
  // OutBack runs past the end value before settling, so the card is briefly larger than its final
  // size.
  scale_->setEasingCurve(QEasingCurve::OutBack);
  connect(scale_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setScale(value.toDouble()); });
  // The card must be visible again before the focus call, because a button inside a hidden card
  // cannot take the focus.
  connect(scale_, &QVariantAnimation::finished, this, [this] {
    setScale(1.0);
    card()->show();
    update_->setFocus(Qt::OtherFocusReason);
  });
  // An animation stopped before its end does not emit finished, so closing early neither brings
  // the card back nor moves the focus to Update.
  connect(this, &CardDialog::closed, scale_, &QVariantAnimation::stop);

  // Centred from the start: the card grows in place instead of sliding.
  setSlideProgress(1.0);
  // Last, because enter() uses the animation and the finished card. During this constructor the
  // virtual call reaches this class's enter(), but would not reach an override in a further
  // subclass.
  showWithButtons(buttons, update_);
}

// Valid as long as the function passed to the base constructor creates an InfoSign.
InfoSign* OptionalUpdateDialog::sign() const { return static_cast<InfoSign*>(signWidget()); }

void OptionalUpdateDialog::enter(QWidget*) {
  // The card's own drawing only, on a transparent picture (no window background around it).
  const qreal ratio = devicePixelRatioF();
  // The picture is sized in physical pixels to stay sharp: a card of 400 x 300 at ratio 2 needs
  // 800 x 600. Setting the ratio on it lets render() keep working in the card's own units.
  cardPicture_ = QPixmap(card()->size() * ratio);
  cardPicture_.setDevicePixelRatio(ratio);
  cardPicture_.fill(Qt::transparent);
  card()->render(&cardPicture_, QPoint(), QRegion(), QWidget::DrawChildren);
  card()->hide();  // drawn scaled from its picture until the animation ends; then Update has focus
  scale_->start();
}

void OptionalUpdateDialog::setScale(double scale) {
  // Only stores the value; update() schedules the repaint that uses it.
  scale_value_ = scale;
  update();
}

void OptionalUpdateDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), dimColor());
  // A visible card paints itself, so only the dimming is needed then, as also before the picture
  // exists.
  if (card()->isVisible() || cardPicture_.isNull()) return;
  // The scale-in: the card's picture grows around the card's centre.
  const QRectF target = card()->geometry();
  const QPointF centre = target.center();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving the origin to the centre, scaling and moving back keeps the centre fixed. With the
  // centre at x = 250 and scale 0.5, a left edge at 50 is drawn at 250 - 200 * 0.5 = 150.
  painter.translate(centre);
  painter.scale(scale_value_, scale_value_);
  painter.translate(-centre);
  // The source rectangle counts the picture's physical pixels and the target the dialog's logical
  // ones, so the device ratio cancels out.
  painter.drawPixmap(target, cardPicture_, QRectF(cardPicture_.rect()));
}

// Replaces the base class's test for a tap outside the panel. Keys take a separate path through
// handleBlockedKey and are not affected.
void OptionalUpdateDialog::mousePressEvent(QMouseEvent* event) {
  // Outside the card nothing happens: the customer must choose.
  event->accept();
}

}  // namespace quelmor
