#include "client/app_update/installer_update_cubit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <exception>
#include <filesystem>

#include "client/app_update/installer_build_settings.h"
#include "platform/file_io.h"
#include "shell/platform/application_closer.h"
#include "transport/http_client.h"
#include "transport/service_address.h"
#include "transport/ssl_pinning.h"

namespace quelmor::update {

Q_LOGGING_CATEGORY(lcUpdate, "quelmor.update")

namespace {

void logLine(const QString& line) { qCWarning(lcUpdate).noquote() << line; }

// A path as the platform spells it (wide characters on Windows), never through the local
// 8-bit code page.
std::filesystem::path toFsPath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                             static_cast<std::size_t>(utf8.size())));
}

// A fresh folder for one download in `parent`, which only this user can open from its first
// moment (platform::createOwnerOnlyFolder: mode 0700 on Linux; on Windows made with an access list
// of its own for the user alone instead of the one it would inherit from %TEMP%): nobody else can
// put a file or a link where the installer is written, or swap it before it is started. A name
// that is taken is never used; after a few taken names it gives up. Throws platform::FileError.
QString makeDownloadFolder(const QString& parent, const char* prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 16; ++attempt) {
    QString name = QString::fromLatin1(prefix);
    for (int i = 0; i < 10; ++i) {
      name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
    }
    const QString folder = parent + '/' + name;
    if (platform::createOwnerOnlyFolder(toFsPath(folder))) return folder;
  }
  throw platform::FileError("cannot make a folder for the download in " + parent.toStdString() +
                            ": every name tried was taken");
}

// What lies in the download's folder besides the installer (hidden and system files included).
QStringList othersBeside(const QString& folder, const QString& installer) {
  QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  names.removeAll(installer);
  return names;
}

}  // namespace

// The outcome of the check on the worker thread; the file stays held until the installer started.
struct InstallerUpdateCubit::Checked {
  std::unique_ptr<platform::InstallerFile> file;
  platform::SignatureVerdict verdict;
};

InstallerUpdateCubit::InstallerUpdateCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.temporaryDirectory) deps_.temporaryDirectory = [] { return QDir::tempPath(); };
  if (!deps_.verifySignature) {
    deps_.verifySignature = [publisher =
                                 installerPublisher()](const platform::InstallerFile& file) {
      return platform::verifyInstallerSignature(file, publisher);
    };
  }
  if (!deps_.installerCommand) {
    deps_.installerCommand = [](const QString& path) {
      return platform::installerCommand(toFsPath(path), {kSilent, kNoRestart});
    };
  }
  if (!deps_.closeApplication) deps_.closeApplication = [] { quelmor::closeApplication(); };
  if (!deps_.maxInstallerBytes) deps_.maxInstallerBytes = installerSizeLimit();
}

InstallerUpdateCubit::~InstallerUpdateCubit() {
  // An installer that is still running is left to finish: stopping it halfway could leave the
  // installation broken.
  if (installer_ && installer_->state() != QProcess::NotRunning) {
    installer_->disconnect(this);
    installer_->setParent(nullptr);
  }
}

void InstallerUpdateCubit::emitState(InstallerUpdateState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

void InstallerUpdateCubit::updateNow() {
  // A second press while a download, a check or the installer runs would start another download
  // beside the running installer.
  if (busy_) return;
  busy_ = true;
  _downloadInstaller([this](const QString& path) {
    if (path.isEmpty()) {
      busy_ = false;
      emitState(InstallerDownloadFailed{});
      return;
    }
    _runInstaller(path);
  });
}

void InstallerUpdateCubit::_downloadInstaller(std::function<void(const QString&)> done) {
  emitState(InstallerDownloading{0.0});
  const auto fail = [this, done](const QString& why) {
    logLine(QStringLiteral("Installer download failed: ") + why);
    // Delivered from the event loop like every other outcome.
    QMetaObject::invokeMethod(
        this,
        [this, done] {
          emitState(InstallerReady{});
          done(QString());
        },
        Qt::QueuedConnection);
  };
  // The same address rule as every exchange: an unset or non-https:// base address is refused
  // before a folder is made or anything is fetched.
  QUrl url;
  try {
    url = deps_.baseApiUrl ? serviceUrl(deps_.baseApiUrl(), kInstallerPath)
                           : serviceUrl(kInstallerPath);
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  // The installer comes from the token service whose certificate the program pins, like every
  // request (the protocol names a plain client, which trusts every CA of the system: whoever holds
  // a certificate the PC trusts could serve any file, or hold updates back; see SECURITY.md).
  // Without the certificate asset nothing is fetched and no folder is made.
  try {
    client_ = SslPinning().createPinnedClient();
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  // A fresh folder for every download, private from its first moment and empty.
  try {
    folder_ = makeDownloadFolder(deps_.temporaryDirectory(), kFolderPrefix);
  } catch (const std::exception& e) {
    client_.reset();
    fail(QString::fromUtf8(e.what()));
    return;
  }
  const QString target = folder_ + '/' + QString::fromLatin1(kInstallerName);

  DownloadOptions options;
  options.maxBytes = *deps_.maxInstallerBytes;
  options.createNew = true;
  client_->download(
      url, target,
      [this](qint64 received, qint64 total) {
        // Without a known size there is nothing to show until the end.
        if (total < 0) return;
        const double progress = total == 0 ? 1.0 : static_cast<double>(received) / total;
        emitState(InstallerDownloading{progress});
      },
      [this, target, done](const HttpResult& result) {
        client_.reset();
        if (!result.ok()) {
          logLine(QStringLiteral("Installer download failed: ") + result.error);
          QDir().rmdir(folder_);  // the client removed what it had written
        }
        emitState(InstallerReady{});
        done(result.ok() ? target : QString());
      },
      options);
}

void InstallerUpdateCubit::_runInstaller(const QString& path) {
  if (!QFileInfo::exists(path)) {
    logLine(QStringLiteral("Installer file not found at: ") + path);
    discard(path);
    return;
  }
  // The check may wait on the network (revocation), so it runs on a worker thread; the file is
  // opened there and stays held until the installer has started.
  auto checked = std::make_shared<Checked>();
  QThread* worker =
      QThread::create([verify = deps_.verifySignature, file = toFsPath(path), checked] {
        try {
          checked->file = std::make_unique<platform::InstallerFile>(file);
          checked->verdict = verify(*checked->file);
        } catch (const std::exception& e) {
          checked->verdict = {};
          checked->verdict.reason = e.what();
        }
      });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &QThread::finished, this, [this, path, checked] { startChecked(path, checked); });
  worker->start();
}

void InstallerUpdateCubit::startChecked(const QString& path,
                                        const std::shared_ptr<Checked>& checked) {
  if (!checked->verdict.trusted) {
    logLine(QStringLiteral("Installer error: ") + QString::fromStdString(checked->verdict.reason));
    checked->file.reset();
    discard(path);
    return;
  }
  // Nothing but the installer may lie beside it when it starts: a program loads libraries from
  // its own folder first, so a file put there would run with it.
  if (const QStringList others = othersBeside(folder_, QFileInfo(path).fileName());
      !others.isEmpty()) {
    logLine(
        QStringLiteral("Installer error: the download's folder holds more than the installer: ") +
        others.join(QStringLiteral(", ")));
    checked->file.reset();
    discard(path);
    return;
  }
  // Accepted, but with something the check could not establish (a revocation answer): the
  // developer log and, when it runs, the help desk's log (category quelmor.update) say so.
  if (!checked->verdict.note.empty()) logLine(QString::fromStdString(checked->verdict.note));
  try {
    const platform::ProcessCommand command = deps_.installerCommand(path);
    auto* process = new QProcess(this);
    installer_ = process;
    process->setProgram(QString::fromStdString(command.program));
    QStringList arguments;
    for (const std::string& a : command.arguments) arguments << QString::fromStdString(a);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder_);
    // Its output is not looked at.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Once the process runs, the system holds its image: the file need not be held any longer.
    connect(process, &QProcess::started, this, [checked] { checked->file.reset(); });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, path, checked](QProcess::ProcessError error) {
              if (error != QProcess::FailedToStart) return;
              logLine(QStringLiteral("Installer error: ") + process->errorString());
              process->deleteLater();
              checked->file.reset();
              discard(path);
              emitState(InstallerReady{});
            });
    // Its exit code is not looked at: the application closes once it has exited.
    connect(process, &QProcess::finished, this, [this, process, path] {
      process->deleteLater();
      discard(path);
      deps_.closeApplication();
    });
    emitState(InstallerInstalling{});
    process->start();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Installer error: ") + QString::fromUtf8(e.what()));
    checked->file.reset();
    discard(path);
    emitState(InstallerReady{});
  }
}

void InstallerUpdateCubit::discard(const QString& path) {
  QFile::remove(path);
  // Only an empty folder goes: whatever the installer left beside itself is not ours to delete.
  QDir().rmdir(folder_);
  busy_ = false;
}

}  // namespace quelmor::update
