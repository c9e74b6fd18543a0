#pragma once
// SslPinning makes the pinned HTTP client: a fresh client per exchange whose TLS trust is only
// the certificates in the asset "assets/cert/cert.pem" (the system's trusted roots are not
// loaded) and which refuses every certificate that fails verification. Holds no state.

#include <QByteArray>
#include <QSslConfiguration>

#include <memory>

#include "transport/http_client.h"

namespace quelmor {

class SslPinning {
 public:
  static constexpr const char* kCertificateAssetKey = "assets/cert/cert.pem";

  // Reads the certificate asset afresh (not cached) and makes the client. Throws AssetError when
  // the asset is missing or unreadable, or holds no PEM certificate, before any request exists.
  std::unique_ptr<HttpClient> createPinnedClient() const;

  // The TLS configuration that trusts exactly the PEM certificates given. Throws AssetError when
  // the text holds none.
  static QSslConfiguration pinnedConfiguration(const QByteArray& pem);
};

}  // namespace quelmor
