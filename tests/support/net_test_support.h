#pragma once
// Helpers of the network tests: waiting for the HTTP client's results on the event loop,
// pointing the asset loader at a bank's asset folder for the length of a test, and giving the
// service exchange the base address and the registry services it reads.

#include <QTest>

#include <filesystem>
#include <optional>
#include <string>

#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/encryption_service.h"
#include "shell/locator/locator.h"
#include "transport/http_client.h"
#include "transport/ssl_pinning.h"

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

// Sets the base address the way start-up does, from an environment file whose "prod_base_url"
// is `baseUrl` (an empty text is an empty base address); nothing leaves it unset, as before
// start-up.
inline void useBaseAddress(const std::optional<std::string>& baseUrl) {
  DotEnv::resetForTesting();
  AppEnviroment::resetForTesting();
  if (!baseUrl) return;
  const std::string key = "test-base-address.env";
  AssetLoader::instance().preload(key, "prod_base_url=" + *baseUrl + "\n");
  DotEnv::load(key);
  AppEnviroment::setUpEnv();
}

// Registers the two services the exchange takes from the registry, unless a test's registry
// already has them.
inline void registerExchangeServices() {
  ServiceLocator& registry = locator();
  if (!registry.isRegistered<EncryptionService>()) {
    registry.registerLazySingleton<EncryptionService>(
        [] { return std::make_unique<EncryptionService>(); });
  }
  if (!registry.isRegistered<SslPinning>()) {
    registry.registerLazySingleton<SslPinning>([] { return std::make_unique<SslPinning>(); });
  }
}

inline QByteArray readBytes(const std::filesystem::path& path) {
  const std::string bytes = readFileBytes(path);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QUrl bankUrl(int port, const char* path) {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
}

}  // namespace quelmor::test
