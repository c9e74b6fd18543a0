#include "reusables/optional_update_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/info_sign.h"
#include "reusables/media_size.h"

namespace quelmor {

namespace {

int px(double value) { return static_cast<int>(std::lround(value)); }

constexpr int kSignDiameter = 84;
constexpr int kSignTop = 6;
constexpr int kCardRadius = 12;
constexpr int kCardPadding = 16;

// The white card with the ring around the header sign, like the error dialog's.
class InfoCard : public QWidget {
 public:
  explicit InfoCard(QWidget* parent) : QWidget(parent) {}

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

QPushButton* dialogButton(const QString& label, const QColor& fill, const QColor& text,
                          QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(40);
  button->setFont(sizedFont(15, 500));
  button->setAccessibleName(label);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                       " border-radius: 13px; }"
                                       " QPushButton:focus { border: 2px solid %3; }")
                            .arg(fill.name(), text.name(), brandColor().darker(140).name()));
  return button;
}

}  // namespace

OptionalUpdateDialog::OptionalUpdateDialog(QWidget* context, std::function<void()> onUpdate,
                                           const QString& message)
    : ModalOverlay(context), onUpdate_(std::move(onUpdate)) {
  setObjectName(QStringLiteral("optionalUpdateDialog"));
  setAccessibleName(QString::fromLatin1(kTitle));
  card_ = new InfoCard(this);
  card_->setObjectName(QStringLiteral("optionalUpdateCard"));
  const double windowWidth = kDeviceWidth(this, 1);
  card_->setFixedWidth(px(windowWidth - 2 * kDeviceWidth(this, kInsetDivisor)));

  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(kCardPadding, 0, kCardPadding, kCardPadding);
  layout->setSpacing(0);
  sign_ = new InfoSign(kSignDiameter, card_);
  layout->addSpacing(kSignTop);
  layout->addWidget(sign_, 0, Qt::AlignHCenter);

  layout->addSpacing(px(kDeviceHeight(this, 100.6571428571)));
  title_ = new QLabel(QString::fromLatin1(kTitle), card_);
  title_->setObjectName(QStringLiteral("optionalUpdateTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->setFont(sizedFont(kDeviceHeight(this, 40.6984126984), 700));
  setTextColour(title_, themeOnSurface());
  layout->addWidget(title_);

  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));
  message_ = new QLabel(message, card_);
  message_->setObjectName(QStringLiteral("optionalUpdateMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);  // the service's text, never markup
  message_->setFont(sizedFont(kDeviceHeight(this, 54.7857142857)));
  setTextColour(message_, themeOnSurface());
  layout->addWidget(message_);
  layout->addSpacing(px(kDeviceHeight(this, 58.4380952381)));

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  later_ = dialogButton(QStringLiteral("Later"), laterColor(), themeOnSurface(), card_);
  later_->setObjectName(QStringLiteral("optionalUpdateLater"));
  update_ = dialogButton(QStringLiteral("Update"), brandColor(), Qt::white, card_);
  update_->setObjectName(QStringLiteral("optionalUpdateUpdate"));
  buttons->addWidget(later_);
  buttons->addWidget(update_);
  layout->addLayout(buttons);
  connect(later_, &QPushButton::clicked, this, &OptionalUpdateDialog::closeOnce);
  connect(update_, &QPushButton::clicked, this, [this] {
    if (closed_) return;
    std::function<void()> action = onUpdate_;
    closeOnce();
    if (action) action();
  });

  scale_ = new QVariantAnimation(this);
  scale_->setStartValue(0.0);
  scale_->setEndValue(1.0);
  scale_->setDuration(kScaleMs);
  scale_->setEasingCurve(QEasingCurve::OutBack);
  connect(scale_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setScale(value.toDouble()); });
  connect(scale_, &QVariantAnimation::finished, this, [this] {
    setScale(1.0);
    card_->show();
    update_->setFocus(Qt::OtherFocusReason);
  });

  open();
  card_->adjustSize();
  placeCard();
  // The card's own drawing only, on a transparent picture (no window background around it).
  const qreal ratio = devicePixelRatioF();
  cardPicture_ = QPixmap(card_->size() * ratio);
  cardPicture_.setDevicePixelRatio(ratio);
  cardPicture_.fill(Qt::transparent);
  card_->render(&cardPicture_, QPoint(), QRegion(), QWidget::DrawChildren);
  card_->hide();  // drawn scaled from its picture until the animation ends
  scale_->start();
}

void OptionalUpdateDialog::setScale(double scale) {
  scale_value_ = scale;
  update();
}

void OptionalUpdateDialog::placeCard() {
  const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
  card_->resize(card_->width(), size.height());
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void OptionalUpdateDialog::resizeEvent(QResizeEvent* event) {
  ModalOverlay::resizeEvent(event);
  placeCard();
}

void OptionalUpdateDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ErrorDialog::dimColor());
  if (card_->isVisible() || cardPicture_.isNull()) return;
  // The scale-in: the card's picture grows around the card's centre.
  const QRectF target = card_->geometry();
  const QPointF centre = target.center();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(centre);
  painter.scale(scale_value_, scale_value_);
  painter.translate(-centre);
  painter.drawPixmap(target, cardPicture_, QRectF(cardPicture_.rect()));
}

void OptionalUpdateDialog::mousePressEvent(QMouseEvent* event) {
  // Outside the card nothing happens: the customer must choose.
  event->accept();
}

void OptionalUpdateDialog::handleBlockedKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) closeOnce();
  event->accept();
}

void OptionalUpdateDialog::closeOnce() {
  if (closed_) return;
  closed_ = true;
  scale_->stop();
  closeLayer();
  emit closed();
  deleteLater();
}

}  // namespace quelmor
