#include "transport/service_address.h"

#include "protocol/config/env.h"
#include "transport/http_client.h"

namespace quelmor {

QUrl serviceUrl(std::string_view path) { return serviceUrl(AppEnviroment::baseApiUrl(), path); }

QUrl serviceUrl(const std::string& baseAddress, std::string_view path) {
  std::string address = baseAddress;
  address.append(path);
  QUrl url(QString::fromStdString(address));
  if (QString refusal = insecureAddressError(url); !refusal.isEmpty()) {
    throw ServiceAddressError(refusal.toStdString());
  }
  return url;
}

}  // namespace quelmor
