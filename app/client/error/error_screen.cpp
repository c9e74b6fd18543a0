/*
 * Builds a fixed page in its constructor: picture, title and message in one column on a painted
 * surface, with no control to leave it. The fade starts once the column is filled, and its effect
 * and animation are kept for the accessors.
 */
#include "client/error/error_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/asset_image.h"
#include "reusables/brand.h"
#include "reusables/fade_in.h"
#include "reusables/media_size.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"

namespace quelmor {

const char* const ErrorScreen::kTitle = "Something went wrong";
const char* const ErrorScreen::kMessage =
    "Dear customer, something went wrong while trying to initialize the app, Please close and "
    "restart the app ";

namespace {

constexpr int kColumnInset = 25;
constexpr int kPictureSideMargin = 50;
constexpr int kPictureVerticalMargin = 60;

}  // namespace

ErrorScreen::ErrorScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("errorScreen"));
  paintSurface(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kColumnInset, 0, kColumnInset, 0);
  column->setSpacing(0);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("errorPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  // The width left after both column insets and both side margins: for a device width of 400 that
  // is 400 - 50 - 100 = 250.
  const QPixmap picture = loadAssetPixmapFitting(
      "assets/images/error.png", kDeviceWidth(this, 1) - 2 * kColumnInset - 2 * kPictureSideMargin);
  // Without a picture the label stays blank and the text below still appears.
  if (!picture.isNull()) picture_->setPixmap(picture);
  auto* pictureMargins = new QHBoxLayout();
  pictureMargins->setContentsMargins(kPictureSideMargin, kPictureVerticalMargin, kPictureSideMargin,
                                     kPictureVerticalMargin);
  pictureMargins->addWidget(picture_);
  column->addLayout(pictureMargins);

  title_ = textLabel(QString::fromUtf8(kTitle), sizedFont(22, 700), themeOnSurface(), this);
  title_->setObjectName(QStringLiteral("errorTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);

  column->addSpacing(20);

  message_ =
      paragraphLabel(QString::fromUtf8(kMessage), sizedFont(18, 400), themeOnSurface(), this);
  message_->setObjectName(QStringLiteral("errorMessage"));
  column->addWidget(message_);
  // Takes up the spare height, so the content stays at the top.
  column->addStretch(1);

  const FadeIn fade = startFadeIn(this, kFadeMs);
  effect_ = fade.effect;
  fade_ = fade.animation;
}

// Dereferences effect_ unchecked, so the effect from startFadeIn must live as long as callers ask.
double ErrorScreen::opacity() const { return effect_->opacity(); }

}  // namespace quelmor
