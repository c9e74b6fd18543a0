/*
 * Talks to a development bank in two ways: plain JSON through a curl child process, and encrypted
 * exchanges through the program's own ServiceExchange, which a local event loop turns into a
 * blocking call. Enrolment joins the two, taking the activation code from a curl answer and
 * passing it on in two exchanges. The curl calls go to the address in Bank while the exchanges use
 * the process's environment, so prepareProcess has to run before either exchange.
 */
#include "bench_bank.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include "application/locator_setup.h"
#include "base/date_time.h"
#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/shared_secrets.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "transport/service_exchange.h"

namespace quelmor::bench {

std::optional<std::string> curlCall(const Bank& bank, const std::string& path,
                                    const std::string& jsonBody, bool controls) {
  QStringList args{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                   QStringLiteral("--cacert"), QString::fromStdString(bank.dataDir + "/ca.pem")};
  if (controls) {
    QFile tokenFile(QString::fromStdString(bank.dataDir + "/control-token"));
    if (!tokenFile.open(QIODevice::ReadOnly)) return std::nullopt;
    args << QStringLiteral("-H")
         << QStringLiteral("X-Devbank-Token: ") + QString::fromUtf8(tokenFile.readAll().trimmed());
  }
  if (!jsonBody.empty()) {
    args << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
         << QStringLiteral("--data-binary") << QString::fromStdString(jsonBody);
  }
  args << QString::fromStdString(bank.baseUrl + path);
  QProcess curl;
  curl.start(QStringLiteral("curl"), args);
  // Without -f curl exits with 0 even for an HTTP error such as 404, so the status needs its own
  // check below.
  if (!curl.waitForFinished(30000) || curl.exitCode() != 0) return std::nullopt;
  std::string out = curl.readAllStandardOutput().toStdString();
  // The -w format puts a newline and the status after the body: {"a":1} arrives as 7 characters, a
  // newline and 200, so the cut is at index 7. Searching from the end leaves newlines inside the
  // body alone.
  const auto cut = out.rfind('\n');
  if (cut == std::string::npos || out.substr(cut + 1) != "200") return std::nullopt;
  out.resize(cut);
  return out;
}

std::optional<std::string> exchangeBody(const Bank& bank, const char* path, TextMap fields) {
  QObject owner;
  QEventLoop loop;
  std::optional<std::string> body;
  ExchangeHandlers h;
  h.fields = [fields](const SharedSecrets&) { return fields; };
  h.success = [&](const ApiResponse& record, const MessageSigner&) {
    body = record.body;
    loop.quit();
  };
  h.failure = [&](const ExchangeFailure& failure) {
    std::fprintf(stderr, "bench: %s refused: %s %s\n", path, failure.code.c_str(),
                 failure.message.c_str());
    loop.quit();
  };
  h.error = [&] {
    std::fprintf(stderr, "bench: %s failed\n", path);
    loop.quit();
  };
  ExchangeRequest request;  // to the environment file's base address, the same bank
  request.path = path;
  // Outcomes come only from the event loop, so no handler can call quit() before exec() starts. If
  // this timer ends the loop first, body is still empty and the destruction of owner ends the
  // exchange.
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  ServiceExchange::run(&owner, request, h);
  loop.exec();
  return body;
}

std::optional<User> enrolToken(const Bank& bank, const std::string& pin) {
  const SharedSecrets secrets = SharedSecrets::load();
  const Otpmodel serial = TOTPServices::generateFrom(secrets, DateTime::nowUtc().unixMillis(), 10);
  const auto registered =
      curlCall(bank, "ssp/register", nlohmann::json{{"serial", serial.oTP}}.dump(), false);
  // With exceptions off, a failed curl call (parsed as empty text) and malformed JSON both give a
  // discarded value, which is not an object.
  const auto answer = nlohmann::json::parse(registered.value_or(""), nullptr, false);
  if (!answer.is_object() || !answer.contains("activationCode")) {
    std::fprintf(stderr, "bench: the portal did not register a serial number\n");
    return std::nullopt;
  }
  const std::string code = answer["activationCode"].get<std::string>();
  const std::string brand = "Bench PC", model = "Linux";
  // SetPin is sent only after Activate has given a body, since || stops at the first empty
  // optional; an empty text still counts as success.
  if (!exchangeBody(bank, "api/ManageToken/Activate",
                    {{"SerialNumber", serial.oTP},
                     {"ActivationCode", code},
                     {"Brand", brand},
                     {"Model", model},
                     {"Date", DateTime::nowUtc().toIso8601Utc()},
                     {"DeviceType", "PC"},
                     {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}}) ||
      !exchangeBody(bank, "api/ManageToken/SetPin",
                    {{"SerialNumber", serial.oTP}, {"Password", pin}, {"ActivationCode", code}})) {
    return std::nullopt;
  }
  return User{serial.oTP, code, AppState::active, brand, model};
}

bool prepareProcess() {
  const QByteArray root = qgetenv("QUELMOR_ASSET_DIR");
  if (root.isEmpty()) {
    std::fprintf(stderr, "bench: QUELMOR_ASSET_DIR is not set\n");
    return false;
  }
  AssetLoader::instance().setRoot(root.toStdString());
  DotEnv::load(".env");
  AppEnviroment::setUpEnv();
  setUpLocator();
  return true;
}

}  // namespace quelmor::bench
