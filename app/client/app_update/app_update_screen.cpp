/*
 * Shows the update offer and runs the download from a single button. Pressing Update Now calls the
 * cubit, whose states come back to handleState; that method swaps the button for a progress bar
 * while downloading and swaps it back afterwards. The constructor builds the whole screen once and
 * then fades it in. Whether the update is forced decides which explanation is shown, while the
 * download path stays the same.
 */
#include "client/app_update/app_update_screen.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

#include "base/overloaded.h"
#include "reusables/asset_image.h"
#include "reusables/brand.h"
#include "reusables/fade_in.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/snack_bar.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"

namespace quelmor::update {

const char* const AppUpdateScreen::kHeading = "New update is available";
const char* const AppUpdateScreen::kForcedExplanation =
    "The current version of this application is no longer supported, please update to the latest "
    "version to continue using the app. we apologize for the inconvenience we may have caused.";
const char* const AppUpdateScreen::kOptionalExplanation =
    "New enhancements and bug fixes have been added to the app, please update to the latest "
    "version to continue using the app.";
const char* const AppUpdateScreen::kDownloadFailed = "Download failed";

AppUpdateScreen::AppUpdateScreen(bool isForceUpdate,
                                 InstallerUpdateCubit::Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      isForceUpdate_(isForceUpdate),
      cubit_(new InstallerUpdateCubit(std::move(dependencies), this)) {
  setObjectName(QStringLiteral("appUpdateScreen"));
  paintSurface(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kColumnMargin, 0, kColumnMargin, 0);
  column->setSpacing(0);
  // This stretch and its twin at the end share the spare height equally, which keeps the content
  // vertically centred.
  column->addStretch(1);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("appUpdatePicture"));
  picture_->setAccessibleName(QStringLiteral("Update picture"));
  picture_->setAlignment(Qt::AlignCenter);
  // The width asked for leaves out both side margins, so the picture fits the column instead of
  // widening it.
  const QPixmap picture = loadAssetPixmapFitting("assets/images/appUpdatePic.png",
                                                 kDeviceWidth(this, 1) - 2 * kColumnMargin);
  // If the picture cannot be loaded the label stays empty, and the rest of the screen works as
  // usual.
  if (!picture.isNull()) picture_->setPixmap(picture);
  column->addWidget(picture_);
  column->addSpacing(24);

  heading_ =
      paragraphLabel(QString::fromUtf8(kHeading), sizedFont(27, 700), themeOnSurface(), this);
  heading_->setObjectName(QStringLiteral("appUpdateHeading"));
  column->addWidget(heading_);
  column->addSpacing(16);

  explanation_ =
      paragraphLabel(QString::fromUtf8(isForceUpdate ? kForcedExplanation : kOptionalExplanation),
                     sizedFont(16, 400), secondaryTextGrey(), this);
  explanation_->setObjectName(QStringLiteral("appUpdateExplanation"));
  column->addWidget(explanation_);
  column->addSpacing(40);

  // The button and, in its place while downloading, the bar: one area of the button's height, so
  // nothing on the screen moves when they swap.
  auto* actionArea = new QWidget(this);
  actionArea->setFixedHeight(ReusableButton::kHeight);
  auto* actionLayout = new QVBoxLayout(actionArea);
  actionLayout->setContentsMargins(0, 0, 0, 0);
  updateNow_ = new ReusableButton(
      QStringLiteral("Update Now"), [this] { cubit_->updateNow(); }, brandColor(), std::nullopt,
      actionArea);
  updateNow_->setObjectName(QStringLiteral("updateNowButton"));
  updateNow_->setAccessibleName(QStringLiteral("Update Now"));
  updateNow_->setAccessibleDescription(
      QStringLiteral("Downloads the new version, installs it and closes the program"));
  actionLayout->addWidget(updateNow_, 0, Qt::AlignHCenter);

  progress_ = new QProgressBar(actionArea);
  progress_->setObjectName(QStringLiteral("downloadProgressBar"));
  progress_->setAccessibleName(QStringLiteral("Download progress"));
  // The cubit reports progress as a fraction, which handleState scales to this range; 0.5 puts the
  // bar at half of kProgressSteps.
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(4);
  const QColor bar = themePrimary();
  const QColor track(bar.red(), bar.green(), bar.blue(), 61);  // the bar's colour at 0.24
  // The track needs HexArgb to keep its alpha: 61 is 3D in hex, so the colour is written as #3D
  // followed by the RGB digits. HexRgb would drop the alpha and make the track as solid as the
  // chunk, hiding the progress.
  progress_->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; }"
                                          "QProgressBar::chunk { background: %2; }")
                               .arg(track.name(QColor::HexArgb), bar.name(QColor::HexRgb)));
  // The screen opens with the button showing; the first InstallerDownloading state brings up the
  // bar.
  progress_->hide();
  actionLayout->addWidget(progress_, 0, Qt::AlignVCenter);
  column->addWidget(actionArea);
  column->addStretch(1);

  connect(cubit_, &InstallerUpdateCubit::stateChanged, this, &AppUpdateScreen::handleState);

  const FadeIn fade = startFadeIn(this, kFadeMs);
  // Kept because opacity() reads the current value of the fade from this effect.
  effect_ = fade.effect;
  fade_ = fade.animation;
}

double AppUpdateScreen::opacity() const { return effect_->opacity(); }

void AppUpdateScreen::handleState(const InstallerUpdateState& state) {
  // Both flags are cleared first, so each state sets only what is true for it, and a failed
  // download needs no clean-up of its own. downloadProgress_ is not cleared: it keeps the last
  // fraction until the next InstallerDownloading replaces it, while the bar is hidden.
  isDownloading_ = false;
  isInstalling_ = false;
  bool downloadFailed = false;
  // There is no catch-all handler here, so a state type added to the variant does not compile
  // until this screen decides what to do with it.
  std::visit(Overloaded{
                 [this](const InstallerDownloading& downloading) {
                   isDownloading_ = true;
                   downloadProgress_ = downloading.downloadProgress;
                 },
                 [this](const InstallerInstalling&) { isInstalling_ = true; },
                 [&downloadFailed](const InstallerDownloadFailed&) { downloadFailed = true; },
                 [](const InstallerReady&) {},
             },
             state);
  // Rounded because a plain cast cuts off the fraction: with 100 steps, 0.29 * 100 comes out just
  // under 29 in floating point and would show as 28.
  progress_->setValue(static_cast<int>(std::lround(downloadProgress_ * kProgressSteps)));
  // Button and bar are set from the same flag, so exactly one of them is shown. Only downloading
  // brings up the bar; the button is also visible while installing.
  updateNow_->setVisible(!isDownloading_);
  progress_->setVisible(isDownloading_);
  // After the button is back, so the message appears over the screen it describes.
  if (downloadFailed) SnackBar::showOver(this, QString::fromUtf8(kDownloadFailed), kSnackBarMs);
}

}  // namespace quelmor::update
