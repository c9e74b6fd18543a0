#include "transport/proxy_aware_http_overrides.h"

#include <QNetworkAccessManager>

namespace quelmor {

namespace {
std::optional<ProxyAwareHttpOverrides>& installed() {
  static std::optional<ProxyAwareHttpOverrides> value;
  return value;
}
}  // namespace

void ProxyAwareHttpOverrides::install(const ProxyAwareHttpOverrides& overrides) {
  installed() = overrides;
}

const ProxyAwareHttpOverrides* ProxyAwareHttpOverrides::current() {
  return installed() ? &*installed() : nullptr;
}

void ProxyAwareHttpOverrides::uninstallForTesting() { installed().reset(); }

void ProxyAwareHttpOverrides::configureClient(QNetworkAccessManager& client) {
  const ProxyAwareHttpOverrides* overrides = current();
  if (!overrides) {
    client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return;
  }
  bool numeric = false;
  uint port = overrides->port().toUInt(&numeric);
  if (!numeric || port > 65535) port = 0;
  // A proxy set on the client itself is used for loopback addresses too (the application-wide
  // proxy is not).
  client.setProxy(
      QNetworkProxy(QNetworkProxy::HttpProxy, overrides->host(), static_cast<quint16>(port)));
}

}  // namespace quelmor
