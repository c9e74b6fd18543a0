#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "shell/locator/locator.h"
#include "transport/proxy_aware_http_overrides.h"

namespace quelmor::test {

void resetProcessState() {
  locator().reset();
  DotEnv::resetForTesting();
  AppEnviroment::resetForTesting();
  ProxyAwareHttpOverrides::uninstallForTesting();
  AssetLoader::instance().clearCache();
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    qunsetenv(name);
  }
}

TempAssetRoot::TempAssetRoot(std::optional<std::string> envText) {
  const QString root = dir_.path();
  QDir().mkpath(root + "/assets/images");
  for (const char* name : {"bg3.png", "error.png", "appUpdatePic.png"}) {
    QFile::copy(QStringLiteral(QUELMOR_APP_ASSETS "/images/") + name,
                root + "/assets/images/" + name);
  }
  if (envText) {
    QFile env(root + "/.env");
    env.open(QIODevice::WriteOnly);
    env.write(envText->data(), static_cast<qint64>(envText->size()));
  }
}

std::filesystem::path TempAssetRoot::path() const {
  return std::filesystem::path(dir_.path().toStdString());
}

namespace {
const char* const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "DBUS_SESSION_BUS_ADDRESS"};
}

TempHome::TempHome() {
  for (const char* name : kHomeVariables) {
    saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  }
  const QByteArray home = dir_.path().toUtf8();
  qputenv("HOME", home);
  qputenv("XDG_CONFIG_HOME", home + "/.config");
  qputenv("XDG_DATA_HOME", home + "/.local/share");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      qputenv(name.constData(), *value);
    } else {
      qunsetenv(name.constData());
    }
  }
}

QStringList TempHome::environment() const {
  return {"HOME=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.path() + "/.config",
          "XDG_DATA_HOME=" + dir_.path() + "/.local/share"};
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
  if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
  qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    qputenv(name_.constData(), *previous_);
  } else {
    qunsetenv(name_.constData());
  }
}

RecordingProxy::RecordingProxy() {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        lines_ << buffer.left(buffer.indexOf("\r\n"));
        buffer.clear();
        socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers_.erase(socket);
        socket->deleteLater();
      });
    }
  });
  server_.listen(QHostAddress::LocalHost, 0);
}

CountingListener::CountingListener() {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      ++connections_;
      socket->disconnectFromHost();
      socket->deleteLater();
    }
  });
  server_.listen(QHostAddress::LocalHost, 0);
}

}  // namespace quelmor::test
