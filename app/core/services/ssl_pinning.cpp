#include "core/services/ssl_pinning.h"

#include <QSslCertificate>
#include <QSslSocket>

#include "core/assets/asset_loader.h"

namespace quelmor {

namespace {

// Parsing PEM costs about half a millisecond, a tenth of a whole exchange on a fast network. The
// asset is still read at every call; only when its bytes are the same as last time are the
// certificates parsed from them reused. (UI thread only, like every exchange.)
QList<QSslCertificate> parseAnchors(const QByteArray& pem) {
  static QByteArray lastPem;
  static QList<QSslCertificate> lastAnchors;
  if (lastAnchors.isEmpty() || pem != lastPem) {
    lastAnchors = QSslCertificate::fromData(pem, QSsl::Pem);
    lastPem = pem;
  }
  return lastAnchors;
}

}  // namespace

QSslConfiguration SslPinning::pinnedConfiguration(const QByteArray& pem) {
  const QList<QSslCertificate> anchors = parseAnchors(pem);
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
