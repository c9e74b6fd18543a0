/*
 * Builds the welcome column once, in the constructor, and draws the picture behind it on each
 * paint event. The pixmap is loaded at construction and kept, so painting only has to scale it.
 * The labels and the button are child widgets, which Qt paints after their parent, so they stay on
 * top of the picture.
 */
#include "client/landing/landing_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "reusables/asset_image.h"
#include "reusables/brand.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/text_label.h"
#include "shell/routes/app_router.h"

namespace quelmor {

const char* const LandingScreen::kTitle = "Norvane Multi-Factor Authentication";
const char* const LandingScreen::kDescription =
    "Protect your account with multi factor pc Token authentication. Each time you log in or make "
    "transaction you will need to verify using one time password";

LandingScreen::LandingScreen(QWidget* parent)
    : QWidget(parent), background_(loadAssetPixmap("assets/images/bg3.png")) {
  setObjectName(QStringLiteral("landingScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addSpacing(px(kDeviceHeight(this, 1.7)));

  title_ = textLabel(QString::fromUtf8(kTitle), sizedFont(kDeviceHeight(this, 35), 700),
                     brandColor(), this);
  title_->setObjectName(QStringLiteral("landingTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_, 0, Qt::AlignHCenter);

  column->addSpacing(px(kDeviceHeight(this, 45)));

  description_ = paragraphLabel(QString::fromUtf8(kDescription),
                                sizedFont(kDeviceHeight(this, 59), 400), themeOnSurface(), this);
  description_->setObjectName(QStringLiteral("landingDescription"));
  const int sideMargin = px(kDeviceHeight(this, 15));
  auto* descriptionMargins = new QHBoxLayout();
  descriptionMargins->setContentsMargins(sideMargin, 0, sideMargin, 0);
  descriptionMargins->addWidget(description_);
  column->addLayout(descriptionMargins);

  column->addSpacing(px(kDeviceHeight(this, 10)));

  getStarted_ = new ReusableButton(
      QStringLiteral("Get Started"), [] { appRouter().push(ActivateRoute()); }, brandColor(),
      std::nullopt, this);
  getStarted_->setObjectName(QStringLiteral("getStartedButton"));
  column->addWidget(getStarted_, 0, Qt::AlignHCenter);
  // Takes up the height left over, so the column's fixed gaps keep their size.
  column->addStretch(1);
}

void LandingScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), themeSurface());
  // Without a picture the plain surface colour stays; going on would divide by a zero width and
  // height.
  if (background_.isNull()) return;
  // Scale to cover the whole screen, keeping the picture's proportions, centred.
  const QSizeF picture = background_.deviceIndependentSize();
  // The larger ratio leaves no bare edge: a 400 x 400 picture on an 800 x 600 screen has ratios 2
  // and 1.5, is drawn 800 x 800 at y = -100, and loses 100 at top and bottom.
  const double scale = std::max(width() / picture.width(), height() / picture.height());
  const QSizeF drawn = picture * scale;
  const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                      drawn.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The source rectangle is in the pixmap's own pixels, unlike the device-independent size used
  // for scaling.
  painter.drawPixmap(target, background_, QRectF(background_.rect()));
}

}  // namespace quelmor
