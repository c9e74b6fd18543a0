#include "application/diagnostic_logging.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <filesystem>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/package_info.h"

namespace quelmor {

namespace {

QtMessageHandler previousHandler = nullptr;

const char* levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "debug";
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical";
    case QtFatalMsg:
      return "fatal";
  }
  return "info";
}

void copyToDiagnosticLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::string line = context.category ? context.category : "default";
  line += ' ';
  line += levelName(type);
  line += ": ";
  line += text.toStdString();
  platform::writeDiagnosticLine(line);
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

bool startDiagnosticLogging() {
  static const bool running = [] {
    std::filesystem::path folder;
    try {
      folder = platform::diagnosticLogFolder();
    } catch (const std::exception&) {
      return false;
    }
    if (!platform::diagnosticLogSwitchedOn(folder)) return false;
    std::string version = "(version unknown)";
    try {
      version = platform::platformPackageInfo()->version();
    } catch (const std::exception&) {
    }
    if (!platform::startDiagnosticLog(folder, version)) return false;
    previousHandler = qInstallMessageHandler(copyToDiagnosticLog);
    return true;
  }();
  return running;
}

}  // namespace quelmor
