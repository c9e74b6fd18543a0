#pragma once
// The update screen's state holder: downloads the installer from the token service, over the
// client that pins the service's certificate (like every request), into a fresh folder that only
// the user can open from its first moment, proves that it is signed by the configured publisher
// while holding it open (so the bytes checked are the bytes started), runs it with "/SILENT"
// "/NORESTART" in that folder (which must hold nothing else) and, once it has exited, removes it
// and asks the application to close. The signature check runs on a worker thread: the revocation
// check may wait on the network, and the screen keeps drawing meanwhile.
//
// Diagnostic lines (category "quelmor.update": the developer log and, when it is switched on, the
// help desk's diagnostic log; never shown to the user):
//   "Installer download failed: REASON"   the download did not complete (address refused, no
//                                          certificate asset to pin, no folder, status, size
//                                          limit, connection, a certificate that is not the
//                                          pinned one); the screen reports the failure
//   "Installer file not found at: PATH"    the downloaded file is gone when it is to be run
//   "Installer error: REASON"              the signature check refused the file, something else
//                                          lies in its folder, or it could not be started; the
//                                          screen stays ready
//   the check's note                       the file was accepted although something could not be
//                                          established (its revocation status)

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/app_update/installer_update_state.h"
#include "platform/code_signature.h"
#include "platform/installer_command.h"

class QProcess;

namespace quelmor {
class HttpClient;
}  // namespace quelmor

namespace quelmor::update {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

class InstallerUpdateCubit : public QObject {
  Q_OBJECT

 public:
  // What the flow uses from outside; an empty member means the program's own: QDir::tempPath(),
  // the token service's address (serviceUrl), the platform's code-signing check against
  // installerPublisher(), the platform's installer command, and closing every window and ending
  // the event loop.
  struct Dependencies {
    std::function<QString()> temporaryDirectory;
    // Another base address for the installer's address (serviceUrl applies its rule to it too).
    std::function<std::string()> baseApiUrl;
    // Called on a worker thread, with the file held open.
    std::function<platform::SignatureVerdict(const platform::InstallerFile& file)> verifySignature;
    std::function<platform::ProcessCommand(const QString& path)> installerCommand;
    std::function<void()> closeApplication;
    // A larger download is refused; -1: no limit. Empty: the build's installerSizeLimit().
    std::optional<qint64> maxInstallerBytes;
  };

  explicit InstallerUpdateCubit(Dependencies dependencies = {}, QObject* parent = nullptr);
  ~InstallerUpdateCubit() override;

  const InstallerUpdateState& state() const { return state_; }
  // The largest download accepted, in bytes (-1: no limit).
  qint64 maxInstallerBytes() const { return *deps_.maxInstallerBytes; }

  // Update Now: downloads the installer; on success starts checking and running it (not waited
  // for), on failure emits InstallerDownloadFailed. Ignored from the press until the flow has
  // ended: while downloading, checking and while the installer runs.
  void updateNow();

  static constexpr const char* kInstallerPath = "api/ManageToken/UpdateInstaller";
  static constexpr const char* kInstallerName = "update.exe";
  static constexpr const char* kFolderPrefix = "quelmor-update-";
  static constexpr const char* kSilent = "/SILENT";
  static constexpr const char* kNoRestart = "/NORESTART";

 signals:
  void stateChanged(const quelmor::update::InstallerUpdateState& state);

 private:
  struct Checked;

  void emitState(InstallerUpdateState state);
  // Yields the installer's path, or "" when the download failed.
  void _downloadInstaller(std::function<void(const QString&)> done);
  void _runInstaller(const QString& path);
  void startChecked(const QString& path, const std::shared_ptr<Checked>& checked);
  // Removes the installer and its folder (the folder only when nothing else is in it) and ends
  // the flow, so Update Now works again.
  void discard(const QString& path);

  Dependencies deps_;
  InstallerUpdateState state_ = InstallerReady{};
  std::unique_ptr<HttpClient> client_;
  QPointer<QProcess> installer_;
  QString folder_;     // the fresh folder of this download
  bool busy_ = false;  // from Update Now until the flow has ended
};

}  // namespace quelmor::update
