#include "transport/ssl_pinning.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslSocket>

#include "protocol/config/asset_loader.h"

namespace quelmor {

namespace {

// Parsing PEM costs about half a millisecond, a tenth of a whole exchange on a fast network. The
// asset is still read at every call; only when its bytes are the same as last time are the
// certificates parsed from them reused. (UI thread only, like every exchange.)
struct AnchorCache {
  QByteArray pem;
  QList<QSslCertificate> anchors;
};

AnchorCache& anchorCache() {
  // Emptied while the application object ends, when the TLS backend that owns the parsed
  // certificates is still loaded (a plain static would be destroyed after it).
  static AnchorCache* cache = [] {
    qAddPostRoutine([] { anchorCache() = AnchorCache{}; });
    return new AnchorCache;
  }();
  return *cache;
}

QList<QSslCertificate> parseAnchors(const QByteArray& pem) {
  AnchorCache& cache = anchorCache();
  if (cache.anchors.isEmpty() || pem != cache.pem) {
    cache.anchors = QSslCertificate::fromData(pem, QSsl::Pem);
    cache.pem = pem;
  }
  return cache.anchors;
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

std::unique_ptr<HttpClient> SslPinning::createPinnedClient() const {
  const std::string pem = AssetLoader::instance().loadBytes(kCertificateAssetKey);
  return std::make_unique<HttpClient>(
      pinnedConfiguration(QByteArray(pem.data(), static_cast<qsizetype>(pem.size()))));
}

}  // namespace quelmor
