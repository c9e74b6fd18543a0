#pragma once
// The update screen (AppUpdateRoute): white, no title bar and no way back, fading in over two
// seconds. Top to bottom: the update picture, the heading, the forced or optional explanation,
// and "Update Now", which a progress bar replaces while the installer downloads. A failed
// download shows the snack bar "Download failed" for four seconds. The screen only reacts to the
// states of its InstallerUpdateCubit and forwards the button to it.

#include <QWidget>

#include "client/app_update/installer_update_cubit.h"

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;

namespace quelmor {

class ReusableButton;

namespace update {

class AppUpdateScreen : public QWidget {
  Q_OBJECT

 public:
  explicit AppUpdateScreen(bool isForceUpdate, InstallerUpdateCubit::Dependencies dependencies = {},
                           QWidget* parent = nullptr);

  bool isForceUpdate() const { return isForceUpdate_; }
  bool isDownloading() const { return isDownloading_; }
  // True from the start of the verified installer until it failed (the program closes after it).
  bool isInstalling() const { return isInstalling_; }
  double downloadProgress() const { return downloadProgress_; }

  InstallerUpdateCubit* cubit() const { return cubit_; }
  QLabel* pictureLabel() const { return picture_; }
  QLabel* headingLabel() const { return heading_; }
  QLabel* explanationLabel() const { return explanation_; }
  ReusableButton* updateNowButton() const { return updateNow_; }
  QProgressBar* progressBar() const { return progress_; }
  QPropertyAnimation* fadeAnimation() const { return fade_; }
  double opacity() const;

  static const char* const kHeading;
  static const char* const kForcedExplanation;
  static const char* const kOptionalExplanation;
  static const char* const kDownloadFailed;
  static constexpr int kFadeMs = 2000;
  static constexpr int kSnackBarMs = 4000;
  static constexpr int kColumnMargin = 50;
  static constexpr int kProgressSteps = 1000;

 private:
  // Reacts to one state of the installer's state holder.
  void handleState(const InstallerUpdateState& state);

  bool isForceUpdate_;
  bool isDownloading_ = false;
  bool isInstalling_ = false;
  double downloadProgress_ = 0;
  InstallerUpdateCubit* cubit_;
  QLabel* picture_;
  QLabel* heading_;
  QLabel* explanation_;
  ReusableButton* updateNow_;
  QProgressBar* progress_;
  QGraphicsOpacityEffect* effect_;
  QPropertyAnimation* fade_;
};

}  // namespace update
}  // namespace quelmor
