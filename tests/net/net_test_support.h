#pragma once
// Helpers of the network tests: waiting for the HTTP client's results on the event loop, and
// pointing the asset loader at a bank's asset folder for the length of a test.

#include <QTest>

#include <filesystem>
#include <optional>

#include "protocol/config/asset_loader.h"
#include "qt/network/http_client.h"

namespace quelmor::test {

constexpr int kNetworkTimeoutMs = 30000;

inline std::optional<HttpResult> postAndWait(HttpClient& client, const QUrl& url,
                                             const QByteArray& body,
                                             const HttpHeaders& headers = {}) {
  std::optional<HttpResult> result;
  client.post(url, body, headers, [&](const HttpResult& r) { result = r; });
  (void)QTest::qWaitFor([&] { return result.has_value(); }, kNetworkTimeoutMs);
  return result;
}

// The asset loader reads from `root` until the scope ends (then from the previous root).
class AssetRootScope {
 public:
  explicit AssetRootScope(const std::filesystem::path& root)
      : previous_(AssetLoader::instance().root()) {
    AssetLoader::instance().setRoot(root);
  }
  ~AssetRootScope() { AssetLoader::instance().setRoot(previous_); }
  AssetRootScope(const AssetRootScope&) = delete;
  AssetRootScope& operator=(const AssetRootScope&) = delete;

 private:
  std::filesystem::path previous_;
};

inline QByteArray readBytes(const std::filesystem::path& path) {
  const std::string bytes = readFileBytes(path);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QUrl bankUrl(int port, const char* path) {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
}

}  // namespace quelmor::test
