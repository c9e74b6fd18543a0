#pragma once
// States of the update screen's installer flow, emitted by InstallerUpdateCubit. Each emission is
// a new immutable value.
//
//   InstallerReady          Update Now is shown (on display, after a download ended)
//   InstallerDownloading    the progress bar replaces Update Now, filled to downloadProgress
//   InstallerDownloadFailed Update Now again, and the snack bar "Download failed"
//   InstallerInstalling     Update Now again; the verified installer runs and the program
//                           closes once it has exited

#include <memory>

namespace quelmor {

class InstallerUpdateState {
 public:
  virtual ~InstallerUpdateState() = default;
  // True while the progress bar replaces the button.
  virtual bool isDownloading() const { return false; }
};

class InstallerReady : public InstallerUpdateState {};

class InstallerDownloading : public InstallerUpdateState {
 public:
  explicit InstallerDownloading(double downloadProgress) : downloadProgress_(downloadProgress) {}
  bool isDownloading() const override { return true; }
  // Fraction of the installer received, 0 to 1 (0 while the size is unknown).
  double downloadProgress() const { return downloadProgress_; }

 private:
  double downloadProgress_;
};

class InstallerDownloadFailed : public InstallerUpdateState {};

class InstallerInstalling : public InstallerUpdateState {};

using InstallerUpdateStatePtr = std::shared_ptr<const InstallerUpdateState>;

}  // namespace quelmor
