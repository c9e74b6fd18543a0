#include "fault_proxy.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <stdexcept>

#include "devbank_process.h"

namespace quelmor::test {

FaultProxy::FaultProxy(const std::filesystem::path& bankDir, int bankPort) {
  const QString script =
      QString::fromStdString((sourceDir() / "tests" / "support" / "fault_proxy.py").string());
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral("python3"),
                 {script, QStringLiteral("--data"), QString::fromStdString(bankDir.string()),
                  QStringLiteral("--bank-port"), QString::number(bankPort)});
  QByteArray line;
  while (!line.contains('\n') && process_.waitForReadyRead(30000)) line += process_.readAll();
  static const QRegularExpression kLine(
      QStringLiteral(R"(^fault-proxy listening on 127\.0\.0\.1:(\d+) control (\d+)$)"));
  const QRegularExpressionMatch match = kLine.match(QString::fromUtf8(line).trimmed());
  if (!match.hasMatch()) {
    process_.kill();
    process_.waitForFinished();
    throw std::runtime_error("the fault proxy did not start: " + line.toStdString());
  }
  port_ = match.captured(1).toInt();
  controlPort_ = match.captured(2).toInt();
}

FaultProxy::~FaultProxy() {
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished();
  }
}

std::string FaultProxy::baseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

QString FaultProxy::command(const QString& line) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(controlPort_));
  if (!socket.waitForConnected(10000))
    throw std::runtime_error("the fault proxy's control is gone");
  socket.write((line + '\n').toUtf8());
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(10000)) answer += socket.readAll();
  return QString::fromUtf8(answer).trimmed();
}

void FaultProxy::setMode(const QString& mode) {
  if (const QString answer = command(QStringLiteral("mode ") + mode);
      answer != QStringLiteral("ok")) {
    throw std::runtime_error("the fault proxy refused mode " + mode.toStdString() + ": " +
                             answer.toStdString());
  }
}

nlohmann::json FaultProxy::stats() {
  return nlohmann::json::parse(command(QStringLiteral("stats")).toStdString());
}

void FaultProxy::clear() { command(QStringLiteral("clear")); }

int FaultProxy::requestsFor(const std::string& path) { return stats()["requests"].value(path, 0); }

int FaultProxy::forwardedFor(const std::string& path) {
  return stats()["forwarded"].value(path, 0);
}

}  // namespace quelmor::test
