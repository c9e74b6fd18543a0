#pragma once
// The update screen's state holder: downloads the installer from the token service into the
// user's temporary folder, proves that it is signed by the configured publisher, runs it with
// "/SILENT" "/NORESTART" and, once it has exited, asks the application to close.
//
// Diagnostic lines (category "quelmor.update", never shown to the user):
//   "Installer file not found at: PATH"    the downloaded file is gone when it is to be run
//   "Installer error: REASON"              the signature check refused the file, or it could not
//                                          be started; the screen stays ready

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "client/app_update/installer_update_state.h"
#include "platform/code_signature.h"
#include "platform/installer_command.h"

class QProcess;

namespace quelmor {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

class HttpClient;

class InstallerUpdateCubit : public QObject {
  Q_OBJECT

 public:
  // What the flow asks of the platform; tests replace single entries.
  struct Platform {
    std::function<QString()> temporaryDirectory;
    std::function<std::string()> baseApiUrl;
    std::function<platform::SignatureVerdict(const QString& path)> verifySignature;
    std::function<platform::ProcessCommand(const QString& path)> installerCommand;
    std::function<void()> closeApplication;
  };
  // The real platform: QDir::tempPath(), AppEnviroment::baseApiUrl(), the platform's code-signing
  // check against installerPublisher(), the platform's installer command, and closing every
  // window and ending the event loop.
  static Platform defaultPlatform();

  explicit InstallerUpdateCubit(Platform platform = defaultPlatform(), QObject* parent = nullptr);
  ~InstallerUpdateCubit() override;

  InstallerUpdateStatePtr state() const { return state_; }

  // Update Now: downloads the installer; on success starts running it (not waited for), on
  // failure emits InstallerDownloadFailed. Ignored while a download runs.
  void updateNow();

  static constexpr const char* kInstallerPath = "api/ManageToken/UpdateInstaller";
  static constexpr const char* kSilent = "/SILENT";
  static constexpr const char* kNoRestart = "/NORESTART";

 signals:
  void stateChanged(quelmor::InstallerUpdateStatePtr state);

 private:
  void emitState(InstallerUpdateStatePtr state);
  // Yields the installer's path, or "" when the download failed.
  void _downloadInstaller(std::function<void(const QString&)> done);
  void _runInstaller(const QString& path);

  Platform platform_;
  InstallerUpdateStatePtr state_;
  std::unique_ptr<HttpClient> client_;
  QPointer<QProcess> installer_;
};

}  // namespace quelmor
