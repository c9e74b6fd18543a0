/*
 * Builds a modal dialog whose card slides in from above the layer to its centre. The constructor
 * lays out sign, title and message; showWithButtons() then adds the buttons, opens the layer,
 * sizes the card and starts the slide. The position is always computed by placeCard() from the
 * slide progress and the current sizes, so animation steps and resizes share one path. closeOnce()
 * ends it all, signals closed() and schedules the deletion.
 */
#include "reusables/card_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/media_size.h"
#include "reusables/text_label.h"

namespace quelmor {

namespace {

constexpr int kSignTop = 6;
constexpr int kCardRadius = 12;
constexpr int kCardPadding = 16;

// The white card; the header sign sits half above its top edge inside a white ring.
class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double signCentreY = kSignTop + CardDialog::kSignDiameter / 2.0;
    QPainterPath card;
    card.addRoundedRect(QRectF(0, signCentreY, width(), height() - signCentreY), kCardRadius,
                        kCardRadius);
    QPainterPath ring;
    // Equal to signCentreY, so the ring's top just touches y = 0 and is not clipped by the widget.
    const double radius = CardDialog::kSignDiameter / 2.0 + kSignTop;
    ring.addEllipse(QPointF(width() / 2.0, signCentreY), radius, radius);
    painter.fillPath(card.united(ring), Qt::white);
  }
};

}  // namespace

CardDialog::CardDialog(QWidget* context, const QString& namePrefix, const QString& title,
                       const QString& message,
                       const std::function<QWidget*(int, QWidget*)>& makeSign, const CardLook& look)
    : ModalOverlay(context) {
  setObjectName(namePrefix);
  card_ = new Card(this);
  card_->setObjectName(namePrefix + QStringLiteral("Card"));
  card_->setFixedWidth(px(kDeviceWidth(this, 1) - 2 * look.sideInset));

  // A tap outside the card or Escape closes the dialog.
  setLeavable(card_);

  layout_ = new QVBoxLayout(card_);
  // No top margin: the spacing of kSignTop below puts the sign's centre exactly where
  // Card::paintEvent draws the ring, so the two must change together.
  layout_->setContentsMargins(kCardPadding, 0, kCardPadding, kCardPadding);
  layout_->setSpacing(0);

  // makeSign must return a widget; it gets the card as parent and the diameter that the ring is
  // drawn for.
  sign_ = makeSign(kSignDiameter, card_);
  layout_->addSpacing(kSignTop);
  layout_->addWidget(sign_, 0, Qt::AlignHCenter);

  layout_->addSpacing(px(kDeviceHeight(this, 100.6571428571)));
  title_ = paragraphLabel(title, sizedFont(kDeviceHeight(this, 40.6984126984), 700),
                          look.titleColor.isValid() ? look.titleColor : brandColor(), card_);
  title_->setObjectName(namePrefix + QStringLiteral("Title"));
  // Titles and messages may come from the service: shown as they are, never as markup (rich
  // text would draw headings and images and could load local files).
  title_->setTextFormat(Qt::PlainText);
  layout_->addWidget(title_);

  layout_->addSpacing(px(kDeviceHeight(this, 58.4380952381)));
  message_ = paragraphLabel(message, sizedFont(kDeviceHeight(this, 54.7857142857)),
                            themeOnSurface(), card_);
  message_->setObjectName(namePrefix + QStringLiteral("Message"));
  message_->setTextFormat(Qt::PlainText);
  auto* messageInset = new QHBoxLayout();
  messageInset->setContentsMargins(look.indentMessage ? px(kDeviceWidth(this, 20.5714285714)) : 0,
                                   0, 0, 0);
  messageInset->addWidget(message_);
  layout_->addLayout(messageInset);
  layout_->addSpacing(px(kDeviceHeight(this, 58.4380952381)));

  slide_ = new QPropertyAnimation(this, "slideProgress", this);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
}

// Meant for one call per dialog, as each call adds another button row. The row goes in before the
// card is sized, so that the height used for centring includes it.
void CardDialog::showWithButtons(QBoxLayout* buttons, QWidget* focus) {
  layout_->addLayout(buttons);
  ModalOverlay::open();
  card_->adjustSize();
  placeCard();
  enter(focus);
}

void CardDialog::enter(QWidget* focus) {
  focus->setFocus(Qt::OtherFocusReason);
  slide_->start();
}

// Takes 0 for a card hidden just above the layer and 1 for a centred one.
void CardDialog::setSlideProgress(double progress) {
  slideProgress_ = progress;
  placeCard();
}

void CardDialog::placeCard() {
  // The height follows the content but never drops below the card's minimum; the width stays as
  // fixed in the constructor.
  const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
  card_->resize(card_->width(), size.height());
  const int x = (width() - card_->width()) / 2;
  const int centredY = (height() - card_->height()) / 2;
  const int hiddenY = -card_->height();
  // In a layer 800 high, a card of 300 has centredY 250 and hiddenY -300, so progress 0.5 puts it
  // at -300 + 275 = -25.
  card_->move(x, hiddenY + static_cast<int>(std::lround((centredY - hiddenY) * slideProgress_)));
}

void CardDialog::resizeEvent(QResizeEvent* event) {
  ModalOverlay::resizeEvent(event);
  // Progress is kept, so a resize during the slide moves the card to the matching point of the new
  // path.
  placeCard();
}

void CardDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), dimColor());
}

void CardDialog::closeOnce() {
  if (closed_) return;
  // Set before the layer closes and the signal goes out, so a call made from either returns at
  // once and closed() is emitted a single time.
  closed_ = true;
  slide_->stop();
  closeLayer();
  emit closed();
  // Deferred to the event loop, so the dialog still exists while the receivers of closed() and the
  // caller finish.
  deleteLater();
}

}  // namespace quelmor
