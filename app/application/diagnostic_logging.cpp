#include "application/diagnostic_logging.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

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

// The program's own categories ("quelmor.*") at every level the logging rules let through; of
// any other category (Qt's own, "default") only warnings and worse: Qt's debug and info tracing
// (network, input) stays on the PC even when a help desk turns on Qt's debug rules.
bool copiedToDiagnosticLog(QtMsgType type, const char* category) {
  if (category && std::string_view(category).starts_with("quelmor.")) return true;
  return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

void copyToDiagnosticLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (copiedToDiagnosticLog(type, context.category)) {
    std::string line = context.category ? context.category : "default";
    line += ' ';
    line += levelName(type);
    line += ": ";
    line += text.toStdString();
    platform::writeDiagnosticLine(line);
  }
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
