#include "reusables/error_dialog.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"

namespace quelmor {

namespace {

int px(double value) { return static_cast<int>(std::lround(value)); }

constexpr int kSignDiameter = 84;
constexpr int kSignTop = 6;
constexpr int kCardRadius = 12;
constexpr int kCardPadding = 16;

// The white card; the header sign sits half above its top edge.
class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double signCentreY = kSignTop + kSignDiameter / 2.0;
    const QRectF body(0, signCentreY, width(), height() - signCentreY);
    QPainterPath card;
    card.addRoundedRect(body, kCardRadius, kCardRadius);
    // The white ring that sets the sign off from the card.
    QPainterPath ring;
    const double radius = kSignDiameter / 2.0 + kSignTop;
    ring.addEllipse(QPointF(width() / 2.0, signCentreY), radius, radius);
    painter.fillPath(card.united(ring), Qt::white);
  }
};

}  // namespace

ErrorDialog::ErrorDialog(QWidget* context, const QString& message, const QString& title)
    : ModalOverlay(context) {
  setObjectName(QStringLiteral("errorDialog"));
  card_ = new Card(this);
  card_->setObjectName(QStringLiteral("errorDialogCard"));
  card_->setFixedWidth(px(kDeviceWidth(this, 1) - 80));

  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(kCardPadding, 0, kCardPadding, kCardPadding);
  layout->setSpacing(0);

  sign_ = new ErrorSign(kSignDiameter, card_);
  layout->addSpacing(kSignTop);
  layout->addWidget(sign_, 0, Qt::AlignHCenter);

  layout->addSpacing(px(kDeviceHeight(this, 100.6571428571)));
  title_ = new QLabel(title, card_);
  title_->setObjectName(QStringLiteral("errorDialogTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->setFont(sizedFont(kDeviceHeight(this, 40.6984126984), 700));
  setTextColour(title_, brandColor());
  layout->addWidget(title_);

  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));
  message_ = new QLabel(message, card_);
  message_->setObjectName(QStringLiteral("errorDialogMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setFont(sizedFont(kDeviceHeight(this, 54.7857142857)));
  setTextColour(message_, themeOnSurface());
  auto* messageInset = new QHBoxLayout();
  messageInset->setContentsMargins(px(kDeviceWidth(this, 20.5714285714)), 0, 0, 0);
  messageInset->addWidget(message_);
  layout->addLayout(messageInset);
  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));

  closeButton_ = new QPushButton(QStringLiteral("Close"), card_);
  closeButton_->setObjectName(QStringLiteral("errorDialogClose"));
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFixedHeight(40);
  closeButton_->setFont(sizedFont(15, 500));
  closeButton_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                     " border-radius: 13px; }"
                     " QPushButton:focus { outline: none; }")
          .arg(brandColor().name()));
  layout->addWidget(closeButton_);
  connect(closeButton_, &QPushButton::clicked, this, &ErrorDialog::closeOnce);

  slide_ = new QPropertyAnimation(this, "slideProgress", this);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);

  open();
  card_->adjustSize();
  placeCard();
  closeButton_->setFocus(Qt::OtherFocusReason);
  slide_->start();
}

void ErrorDialog::setSlideProgress(double progress) {
  slideProgress_ = progress;
  placeCard();
}

void ErrorDialog::placeCard() {
  const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
  card_->resize(card_->width(), size.height());
  const int x = (width() - card_->width()) / 2;
  const int centredY = (height() - card_->height()) / 2;
  const int hiddenY = -card_->height();
  card_->move(x, hiddenY + static_cast<int>(std::lround((centredY - hiddenY) * slideProgress_)));
}

void ErrorDialog::resizeEvent(QResizeEvent* event) {
  ModalOverlay::resizeEvent(event);
  placeCard();
}

void ErrorDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), dimColor());
}

void ErrorDialog::mousePressEvent(QMouseEvent* event) {
  // A tap outside the card closes the dialog; a tap on the card's empty parts does nothing.
  if (!card_->geometry().contains(event->position().toPoint())) closeOnce();
  event->accept();
}

void ErrorDialog::handleBlockedKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) closeOnce();
  event->accept();
}

void ErrorDialog::closeOnce() {
  if (closed_) return;
  closed_ = true;
  slide_->stop();
  closeLayer();
  emit closed();
  deleteLater();
}

}  // namespace quelmor
