#pragma once
// The states of the update screen's installer flow, emitted by InstallerUpdateCubit. Each is an
// immutable value; InstallerUpdateState holds exactly one of them.
//
//   InstallerReady          Update Now is shown (on display, after a download ended)
//   InstallerDownloading    the progress bar replaces Update Now, filled to downloadProgress
//   InstallerDownloadFailed Update Now again, and the snack bar "Download failed"
//   InstallerInstalling     Update Now again; the verified installer runs and the program
//                           closes once it has exited

#include <QMetaType>

#include <variant>

namespace quelmor::update {

struct InstallerReady {};
struct InstallerDownloading {
  double downloadProgress = 0.0;  // fraction of the installer received, 0 to 1 (0 while unknown)
};
struct InstallerDownloadFailed {};
struct InstallerInstalling {};

using InstallerUpdateState = std::variant<InstallerReady, InstallerDownloading,
                                          InstallerDownloadFailed, InstallerInstalling>;

}  // namespace quelmor::update

Q_DECLARE_METATYPE(quelmor::update::InstallerUpdateState)
