#pragma once
// A small HTTP CONNECT proxy for tests: it tunnels each CONNECT to its target and remembers the
// targets, so a test can see that traffic went through it while TLS runs end to end.

#include <QObject>
#include <QStringList>
#include <QTcpServer>

namespace quelmor::test {

class ConnectProxy : public QObject {
  Q_OBJECT

 public:
  ConnectProxy();

  quint16 port() const { return server_.serverPort(); }
  // "host:port" of every CONNECT received, in order.
  const QStringList& targets() const { return targets_; }

 private:
  void accept();

  QTcpServer server_;
  QStringList targets_;
};

}  // namespace quelmor::test
