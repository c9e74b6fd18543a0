#include "host_runner.h"

#include <QApplication>
#include <QMessageBox>

namespace quelmor {

QString startupFailureText(const std::exception& failure) {
  if (dynamic_cast<const StartupFailure*>(&failure)) return QString::fromUtf8(failure.what());
  return QStringLiteral("An unexpected error stopped the start: %1")
      .arg(QString::fromUtf8(failure.what()));
}

namespace {
int showFailure(const QString& reason) {
  qCCritical(lcStartup).noquote() << "start-up failed:" << reason;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("quelmor"),
                  QStringLiteral("quelmor could not start."), QMessageBox::Ok);
  box.setInformativeText(reason);
  box.exec();
  return kStartupFailedExitCode;
}
}  // namespace

int runHost(QApplication& application, const StartupOptions& options) {
  std::unique_ptr<AppWindow> window;
  try {
    window = quelmor::main(options);
  } catch (const std::exception& failure) {
    return showFailure(startupFailureText(failure));
  } catch (...) {
    return showFailure(QStringLiteral("An unexpected error stopped the start."));
  }
  return application.exec();
}

}  // namespace quelmor
