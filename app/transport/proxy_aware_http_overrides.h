#pragma once
// The process-wide HTTP override installed at start-up when the system's setting gives a proxy for
// the token service's address (protocol/proxy/windows_proxy_helper.h decides, bypass list and
// automatic configuration included). Every HTTP client of the program is made through
// configureClient(), so that, once installed, all traffic goes through that one proxy: no direct
// fallback, loopback included.

#include <QNetworkProxy>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace quelmor {

class ProxyAwareHttpOverrides {
 public:
  ProxyAwareHttpOverrides(QString host, QString port)
      : host_(std::move(host)), port_(std::move(port)) {}

  const QString& host() const { return host_; }
  const QString& port() const { return port_; }

  // The proxy-finding answer for every URL: "PROXY host:port;".
  QString findProxy() const { return QStringLiteral("PROXY %1:%2;").arg(host_, port_); }

  // Installs this override for the rest of the process (start-up does this once).
  static void install(const ProxyAwareHttpOverrides& overrides);
  // The installed override, if any.
  static const ProxyAwareHttpOverrides* current();
  // Removes the override (tests only; the program never does this).
  static void uninstallForTesting();

  // Sets the client's proxy: the installed override's proxy, or a direct connection when none is
  // installed. A port that is not a number is kept as port 0, so connections then fail instead
  // of going out directly.
  static void configureClient(QNetworkAccessManager& client);

 private:
  QString host_;
  QString port_;
};

}  // namespace quelmor
