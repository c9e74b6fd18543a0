#include "client/app_update/installer_update_cubit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <exception>

#include "client/app_update/installer_publisher.h"
#include "protocol/config/env.h"
#include "qt/network/http_client.h"
#include "qt/platform/application_closer.h"

namespace quelmor {

Q_LOGGING_CATEGORY(lcUpdate, "quelmor.update")

namespace {

void logLine(const QString& line) { qCWarning(lcUpdate).noquote() << line; }

}  // namespace

InstallerUpdateCubit::Platform InstallerUpdateCubit::defaultPlatform() {
  Platform p;
  p.temporaryDirectory = [] { return QDir::tempPath(); };
  p.baseApiUrl = [] { return AppEnviroment::baseApiUrl(); };
  p.verifySignature = [](const QString& path) {
    return platform::verifyInstallerSignature(path.toStdString(), installerPublisher());
  };
  p.installerCommand = [](const QString& path) {
    return platform::installerCommand(path.toStdString(), {kSilent, kNoRestart});
  };
  p.closeApplication = [] { quelmor::closeApplication(); };
  return p;
}

InstallerUpdateCubit::InstallerUpdateCubit(Platform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), state_(std::make_shared<InstallerReady>()) {}

InstallerUpdateCubit::~InstallerUpdateCubit() {
  // An installer that is still running is left to finish: stopping it halfway could leave the
  // installation broken.
  if (installer_ && installer_->state() != QProcess::NotRunning) {
    installer_->disconnect(this);
    installer_->setParent(nullptr);
  }
}

void InstallerUpdateCubit::emitState(InstallerUpdateStatePtr state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

void InstallerUpdateCubit::updateNow() {
  if (state_->isDownloading()) return;
  _downloadInstaller([this](const QString& path) {
    if (path.isEmpty()) {
      emitState(std::make_shared<InstallerDownloadFailed>());
      return;
    }
    _runInstaller(path);
  });
}

void InstallerUpdateCubit::_downloadInstaller(std::function<void(const QString&)> done) {
  const QString target = platform_.temporaryDirectory() + QStringLiteral("/update.exe");
  emitState(std::make_shared<InstallerDownloading>(0.0));
  QUrl url;
  try {
    url = QUrl(QString::fromStdString(platform_.baseApiUrl() + kInstallerPath));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Installer download failed: ") + QString::fromUtf8(e.what()));
    // Delivered from the event loop like every other outcome.
    QMetaObject::invokeMethod(
        this, [this, done] {
          emitState(std::make_shared<InstallerReady>());
          done(QString());
        },
        Qt::QueuedConnection);
    return;
  }
  client_ = HttpClient::createPlain();
  client_->download(
      url, target,
      [this](qint64 received, qint64 total) {
        // Without a known size there is nothing to show until the end.
        if (total < 0) return;
        const double progress = total == 0 ? 1.0 : static_cast<double>(received) / total;
        emitState(std::make_shared<InstallerDownloading>(progress));
      },
      [this, target, done](const HttpResult& result) {
        client_.reset();
        if (!result.ok()) logLine(QStringLiteral("Installer download failed: ") + result.error);
        emitState(std::make_shared<InstallerReady>());
        done(result.ok() ? target : QString());
      });
}

void InstallerUpdateCubit::_runInstaller(const QString& path) {
  if (!QFileInfo::exists(path)) {
    logLine(QStringLiteral("Installer file not found at: ") + path);
    return;
  }
  try {
    const platform::SignatureVerdict verdict = platform_.verifySignature(path);
    if (!verdict.trusted) {
      logLine(QStringLiteral("Installer error: ") + QString::fromStdString(verdict.reason));
      return;
    }
    const platform::ProcessCommand command = platform_.installerCommand(path);
    auto* process = new QProcess(this);
    installer_ = process;
    process->setProgram(QString::fromStdString(command.program));
    QStringList arguments;
    for (const std::string& a : command.arguments) arguments << QString::fromStdString(a);
    process->setArguments(arguments);
    // Its output is not looked at.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      logLine(QStringLiteral("Installer error: ") + process->errorString());
      process->deleteLater();
      emitState(std::make_shared<InstallerReady>());
    });
    // Its exit code is not looked at: the application closes once it has exited.
    connect(process, &QProcess::finished, this, [this, process] {
      process->deleteLater();
      platform_.closeApplication();
    });
    emitState(std::make_shared<InstallerInstalling>());
    process->start();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Installer error: ") + QString::fromUtf8(e.what()));
    emitState(std::make_shared<InstallerReady>());
  }
}

}  // namespace quelmor
