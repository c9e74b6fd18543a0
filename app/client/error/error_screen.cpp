#include "client/error/error_screen.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/asset_image.h"
#include "reusables/brand.h"
#include "reusables/media_size.h"

namespace quelmor {

const char* const ErrorScreen::kTitle = "Something went wrong";
const char* const ErrorScreen::kMessage =
    "Dear customer, something went wrong while trying to initialize the app, Please close and "
    "restart the app ";

namespace {

constexpr int kColumnInset = 25;
constexpr int kPictureSideMargin = 50;
constexpr int kPictureVerticalMargin = 60;

// The standard ease-in curve: cubic Bezier (0.42, 0) (1, 1).
QEasingCurve easeIn() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

ErrorScreen::ErrorScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("errorScreen"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, themeSurface());
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kColumnInset, 0, kColumnInset, 0);
  column->setSpacing(0);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("errorPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  const QPixmap picture = loadAssetPixmap("assets/images/error.png");
  if (!picture.isNull()) {
    const double width = kDeviceWidth(this, 1) - 2 * kColumnInset - 2 * kPictureSideMargin;
    const QSizeF natural = picture.deviceIndependentSize();
    const double scale = std::min(1.0, width / natural.width());
    QPixmap shown = picture.scaled((natural * scale * picture.devicePixelRatio()).toSize(),
                                   Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(picture.devicePixelRatio());
    picture_->setPixmap(shown);
  }
  auto* pictureMargins = new QHBoxLayout();
  pictureMargins->setContentsMargins(kPictureSideMargin, kPictureVerticalMargin,
                                     kPictureSideMargin, kPictureVerticalMargin);
  pictureMargins->addWidget(picture_);
  column->addLayout(pictureMargins);

  title_ = new QLabel(QString::fromUtf8(kTitle), this);
  title_->setObjectName(QStringLiteral("errorTitle"));
  title_->setFont(sizedFont(22, 700));
  title_->setAlignment(Qt::AlignCenter);
  setTextColour(title_, themeOnSurface());
  column->addWidget(title_);

  column->addSpacing(20);

  message_ = new QLabel(QString::fromUtf8(kMessage), this);
  message_->setObjectName(QStringLiteral("errorMessage"));
  message_->setFont(sizedFont(18, 400));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  setTextColour(message_, themeOnSurface());
  column->addWidget(message_);
  column->addStretch(1);

  effect_ = new QGraphicsOpacityEffect(this);
  effect_->setOpacity(0.0);
  setGraphicsEffect(effect_);
  fade_ = new QPropertyAnimation(effect_, "opacity", this);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(kFadeMs);
  fade_->setEasingCurve(easeIn());
  fade_->start();
}

double ErrorScreen::opacity() const { return effect_->opacity(); }

}  // namespace quelmor
