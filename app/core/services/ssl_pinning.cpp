#include "core/services/ssl_pinning.h"

#include <QSslCertificate>
#include <QSslSocket>

#include "core/assets/asset_loader.h"

namespace quelmor {

QSslConfiguration SslPinning::pinnedConfiguration(const QByteArray& pem) {
  const QList<QSslCertificate> anchors = QSslCertificate::fromData(pem, QSsl::Pem);
  if (anchors.isEmpty()) {
    throw AssetError(std::string("no PEM certificate in asset ") + kCertificateAssetKey);
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Setting the CA list replaces the system roots and turns off their loading on demand, so
  // these certificates are the only trust anchors.
  tls.setCaCertificates(anchors);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return tls;
}

std::unique_ptr<HttpClient> SslPinning::createDioWithSSLPinning() const {
  const std::string pem = AssetLoader::instance().loadBytes(kCertificateAssetKey);
  return std::make_unique<HttpClient>(
      pinnedConfiguration(QByteArray(pem.data(), static_cast<qsizetype>(pem.size()))));
}

}  // namespace quelmor
