#include "reusables/question_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/media_size.h"
#include "reusables/question_sign.h"

namespace quelmor {

namespace {

int px(double value) { return static_cast<int>(std::lround(value)); }

// The same measures as the error dialog's card.
constexpr int kSignDiameter = 84;
constexpr int kSignTop = 6;
constexpr int kCardRadius = 12;
constexpr int kCardPadding = 16;

class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double signCentreY = kSignTop + kSignDiameter / 2.0;
    QPainterPath card;
    card.addRoundedRect(QRectF(0, signCentreY, width(), height() - signCentreY), kCardRadius,
                        kCardRadius);
    QPainterPath ring;
    const double radius = kSignDiameter / 2.0 + kSignTop;
    ring.addEllipse(QPointF(width() / 2.0, signCentreY), radius, radius);
    painter.fillPath(card.united(ring), Qt::white);
  }
};

QPushButton* dialogButton(const QString& label, const QColor& colour, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(40);
  button->setFont(sizedFont(15, 500));
  button->setAccessibleName(label);
  // The focused button carries a white inner line so the keyboard user sees where Enter goes.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 13px; }"
                                       " QPushButton:focus { border: 2px solid %2; }")
                            .arg(colour.name(), colour.darker(160).name()));
  return button;
}

}  // namespace

QuestionDialog::QuestionDialog(QWidget* context, const QString& title, const QString& message,
                               const QString& confirmLabel, const QString& cancelLabel,
                               std::function<void()> onConfirm)
    : ModalOverlay(context), onConfirm_(std::move(onConfirm)) {
  setObjectName(QStringLiteral("questionDialog"));
  setAccessibleName(title);
  setAccessibleDescription(message);
  card_ = new Card(this);
  card_->setObjectName(QStringLiteral("questionDialogCard"));
  card_->setFixedWidth(px(kDeviceWidth(this, 1) - 80));

  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(kCardPadding, 0, kCardPadding, kCardPadding);
  layout->setSpacing(0);

  sign_ = new QuestionSign(kSignDiameter, card_);
  layout->addSpacing(kSignTop);
  layout->addWidget(sign_, 0, Qt::AlignHCenter);

  layout->addSpacing(px(kDeviceHeight(this, 100.6571428571)));
  title_ = new QLabel(title, card_);
  title_->setObjectName(QStringLiteral("questionDialogTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->setFont(sizedFont(kDeviceHeight(this, 40.6984126984), 700));
  setTextColour(title_, brandColor());
  layout->addWidget(title_);

  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));
  message_ = new QLabel(message, card_);
  message_->setObjectName(QStringLiteral("questionDialogMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setFont(sizedFont(kDeviceHeight(this, 54.7857142857)));
  setTextColour(message_, themeOnSurface());
  auto* messageInset = new QHBoxLayout();
  messageInset->setContentsMargins(px(kDeviceWidth(this, 20.5714285714)), 0, 0, 0);
  messageInset->addWidget(message_);
  layout->addLayout(messageInset);
  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));

  confirm_ = dialogButton(confirmLabel, confirmColor(), card_);
  confirm_->setObjectName(QStringLiteral("questionDialogConfirm"));
  cancel_ = dialogButton(cancelLabel, cancelColor(), card_);
  cancel_->setObjectName(QStringLiteral("questionDialogCancel"));
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, &QuestionDialog::closeOnce);
  connect(confirm_, &QPushButton::clicked, this, [this] {
    if (closed_) return;
    auto confirm = onConfirm_;
    closeOnce();
    if (confirm) confirm();
  });

  slide_ = new QPropertyAnimation(this, "slideProgress", this);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);

  open();
  card_->adjustSize();
  placeCard();
  // The safe answer has the focus: Enter alone never confirms.
  cancel_->setFocus(Qt::OtherFocusReason);
  slide_->start();
}

void QuestionDialog::setSlideProgress(double progress) {
  slideProgress_ = progress;
  placeCard();
}

void QuestionDialog::placeCard() {
  const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
  card_->resize(card_->width(), size.height());
  const int x = (width() - card_->width()) / 2;
  const int centredY = (height() - card_->height()) / 2;
  const int hiddenY = -card_->height();
  card_->move(x, hiddenY + static_cast<int>(std::lround((centredY - hiddenY) * slideProgress_)));
}

void QuestionDialog::resizeEvent(QResizeEvent* event) {
  ModalOverlay::resizeEvent(event);
  placeCard();
}

void QuestionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ErrorDialog::dimColor());
}

void QuestionDialog::mousePressEvent(QMouseEvent* event) {
  if (!card_->geometry().contains(event->position().toPoint())) closeOnce();
  event->accept();
}

void QuestionDialog::handleBlockedKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) closeOnce();
  event->accept();
}

void QuestionDialog::closeOnce() {
  if (closed_) return;
  closed_ = true;
  slide_->stop();
  closeLayer();
  emit closed();
  deleteLater();
}

}  // namespace quelmor
