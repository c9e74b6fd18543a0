// The help desk's diagnostic log as the program feeds it: the program's own categories
// ("quelmor.*") at every level the logging rules let through, and only warnings and worse from
// any other category, so that Qt's own tracing (network, input) never leaves the PC in the log even
// when a help desk turns on Qt's debug rules.

#include <QLoggingCategory>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "application/diagnostic_logging.h"
#include "platform/diagnostic_log.h"
#include "temp_folder.h"

namespace quelmor::test {

namespace {

Q_LOGGING_CATEGORY(lcOurs, "quelmor.logtest")
Q_LOGGING_CATEGORY(lcQtNetwork, "qt.network.ssl")
Q_LOGGING_CATEGORY(lcQtInput, "qt.qpa.input")

std::string text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

class DiagnosticLoggingTest : public QObject {
  Q_OBJECT

  TempFolder home_;

 private slots:
  void onlyTheProgramsLinesAndOtherWarningsAreCopied() {
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString((home_ / "state").string()));
    qputenv(platform::kDiagnosticLogVariable, "1");
    // A help desk that turns on every debug rule, Qt's own included.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    QVERIFY(startDiagnosticLogging());
    qCDebug(lcOurs) << "our debug line";
    qCInfo(lcOurs) << "our info line";
    qCWarning(lcOurs) << "our warning line";
    qCDebug(lcQtNetwork) << "network tracing";
    qCInfo(lcQtNetwork) << "network information";
    qCWarning(lcQtNetwork) << "network warning";
    qCDebug(lcQtInput) << "input tracing";
    qCCritical(lcQtInput) << "input critical";
    qDebug() << "default debug";
    qWarning() << "default warning";
    platform::stopDiagnosticLog();

    const std::string log =
        text(home_ / "state" / "quelmor" / "logs" / platform::kDiagnosticLogFile);
    for (const char* kept :
         {"quelmor.logtest debug: our debug line", "quelmor.logtest info: our info line",
          "quelmor.logtest warning: our warning line", "qt.network.ssl warning: network warning",
          "qt.qpa.input critical: input critical", "default warning: default warning"}) {
      QVERIFY2(log.find(kept) != std::string::npos, (std::string(kept) + "\n" + log).c_str());
    }
    for (const char* dropped :
         {"network tracing", "network information", "input tracing", "default debug"}) {
      QVERIFY2(log.find(dropped) == std::string::npos, (std::string(dropped) + "\n" + log).c_str());
    }
  }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::DiagnosticLoggingTest)
#include "diagnostic_logging_test.moc"
