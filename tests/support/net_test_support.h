#pragma once
// Helpers of the network tests: waiting for the HTTP client's results on the event loop,
// pointing the asset loader at a bank's asset folder for the length of a test, giving the
// service exchange the base address and the registry services it reads, and checking the OTP
// request a bank received.

#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "asset_root_scope.h"
#include "bank_client.h"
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

// Checks that the bank received one request, an OTP request with the bearer `authCode` whose
// fields came in their order, then "Hash"; `sent` gets the fields. Callers return when the test
// failed here.
inline void checkOnlyOtpRequest(const BankClient& bank, const std::string& authCode,
                                nlohmann::ordered_json& sent) {
  auto requests = bank.get("/devbank/requests").json();
  QCOMPARE(requests.size(), size_t(1));
  QCOMPARE(requests[0]["path"].get<std::string>(), std::string("/api/ManageTokenOTP/GenerateOtp"));
  QCOMPARE(requests[0]["authorization"].get<std::string>(), "Bearer " + authCode);
  sent = nlohmann::ordered_json::parse(requests[0]["plaintext"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [k, v] : sent.items()) keys.push_back(k);
  QCOMPARE(keys, (std::vector<std::string>{"SerialNumber", "ActivationCode",
                                           "MilliSecondSinceEpoch", "Hash"}));
}

inline QByteArray readBytes(const std::filesystem::path& path) {
  const std::string bytes = readFileBytes(path);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QUrl bankUrl(int port, const char* path) {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
}

}  // namespace quelmor::test
