#pragma once
// Fixtures shared by the shell's tests: a clean process state between cases, a temporary asset
// root, a temporary home for the record store, and a small proxy that records what it is asked.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quelmor::test {

// Forgets everything start-up set up: the registry and its services, the environment file, the
// base address, the proxy override, and the proxy environment variables of this process.
void resetProcessState();

// An asset root with the program's pictures and, when given, an environment file.
class TempAssetRoot {
 public:
  // envText: the ".env" text, or nothing to leave the file out.
  explicit TempAssetRoot(std::optional<std::string> envText);
  std::filesystem::path path() const;

 private:
  QTemporaryDir dir_;
};

// A private home for the record store and its key (HOME and the XDG folders point into it, and no
// desktop keyring is reachable). Restores the previous variables when it goes.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  QString path() const { return dir_.path(); }
  // The environment a child process needs to use the same home.
  QStringList environment() const;

 private:
  QTemporaryDir dir_;
  std::map<QByteArray, std::optional<QByteArray>> saved_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value);
  ~ScopedEnv();

 private:
  QByteArray name_;
  std::optional<QByteArray> previous_;
};

// An HTTP proxy on 127.0.0.1 that records the request line of every connection and answers
// 502, so nothing goes further.
class RecordingProxy : public QObject {
  Q_OBJECT

 public:
  RecordingProxy();
  quint16 port() const { return server_.serverPort(); }
  const QList<QByteArray>& requestLines() const { return lines_; }

 private:
  QTcpServer server_;
  QList<QByteArray> lines_;
  std::map<QTcpSocket*, QByteArray> buffers_;
};

// A listener on 127.0.0.1 that counts the connections made straight to it.
class CountingListener : public QObject {
  Q_OBJECT

 public:
  CountingListener();
  quint16 port() const { return server_.serverPort(); }
  int connections() const { return connections_; }

 private:
  QTcpServer server_;
  int connections_ = 0;
};

}  // namespace quelmor::test
