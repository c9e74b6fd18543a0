// Time of one full service exchange (fresh pinned client and TLS connection, sign, encrypt,
// post, decrypt, verify) against the same POST made with curl to the same development bank in
// the same run; then of one full OTP generation (HomeCubit: fresh TLS connection, request and
// body signatures, weave, record stored again) against curl's POST of a GenerateOtp envelope
// with the same bearer header. Prints the medians and their ratios (goal: at most 1.5).
//   exchange_bench [ITERATIONS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "base/date_time.h"
#include "client/home/home_cubit.h"
#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/shared_secrets.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "storage/secure_key_store.h"
#include "transport/service_exchange.h"
#include "transport/ssl_pinning.h"

using namespace quelmor;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The request both sides send: a Reactivate of a token the bank does not know, which the bank
// decrypts, verifies and answers with a signed, encrypted refusal.
const TextMap kFields{{"SerialNumber", "0123456789"}, {"ActivationCode", "9876543210"}};

// One exchange through ServiceExchange, with the event loop running as in the program (a test
// helper that polls would add its sleeps to the figure); milliseconds, or negative on error.
double timeExchange() {
  QObject owner;
  QEventLoop loop;
  bool failed = false;
  ExchangeHandlers h;
  h.fields = [](const SharedSecrets&) { return kFields; };
  h.success = [&](const ApiResponse&, const MessageSigner&) { loop.quit(); };
  h.failure = [&](const ExchangeFailure& f) {
    failed = f.code != "400";  // the expected signed refusal carries StatusCode 400
    loop.quit();
  };
  h.error = [&] {
    failed = true;
    loop.quit();
  };
  ExchangeRequest request;
  request.path = "api/ManageToken/Reactivate";
  QTimer::singleShot(30000, &loop, [&] {
    failed = true;
    loop.quit();
  });
  QElapsedTimer timer;
  timer.start();
  ServiceExchange::run(&owner, request, h);
  loop.exec();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return failed ? -1 : ms;
}

// Runs one exchange to its end; the inner record's body, or nothing on any other outcome.
std::optional<std::string> exchangeBody(const char* path, TextMap fields) {
  QObject owner;
  QEventLoop loop;
  std::optional<std::string> body;
  ExchangeHandlers h;
  h.fields = [fields](const SharedSecrets&) { return fields; };
  h.success = [&](const ApiResponse& record, const MessageSigner&) {
    body = record.body;
    loop.quit();
  };
  h.failure = [&](const ExchangeFailure&) { loop.quit(); };
  h.error = [&] { loop.quit(); };
  ExchangeRequest request;
  request.path = path;
  ServiceExchange::run(&owner, request, h);
  loop.exec();
  return body;
}

class MemoryKeys : public storage::SecureKeyStore {
 public:
  std::optional<std::string> read(const std::string& name) override {
    return entries.count(name) ? std::optional(entries[name]) : std::nullopt;
  }
  void write(const std::string& name, const std::string& text) override { entries[name] = text; }
  std::map<std::string, std::string> entries;
};

// One OTP generation through HomeCubit; milliseconds, or negative when no password came.
double timeOtpGeneration(const QString& authCode) {
  home::HomeCubit cubit;
  QEventLoop loop;
  bool woven = false;
  QObject::connect(&cubit, &home::HomeCubit::stateChanged, &loop, [&](const home::HomeState& s) {
    if (std::holds_alternative<home::GeneratingOtp>(s)) return;
    woven = std::holds_alternative<home::GeneratedOtp>(s);
    loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  cubit.generateOtp(authCode);
  loop.exec();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return woven ? ms : -1;
}

// curl's POST of an envelope to a path; its time_total in milliseconds, or negative.
double curlPost(const std::string& bankDir, const std::string& url, const std::string& bodyFile,
                const std::string& authorization) {
  QStringList args{QStringLiteral("-s"),
                   QStringLiteral("-o"),
                   QStringLiteral("/dev/null"),
                   QStringLiteral("-w"),
                   QStringLiteral("%{http_code} %{time_total}"),
                   QStringLiteral("--cacert"),
                   QString::fromStdString(bankDir + "/ca.pem"),
                   QStringLiteral("-H"),
                   QStringLiteral("Content-Type: application/json"),
                   QStringLiteral("-H"),
                   QString::fromStdString("Authorization: " + authorization),
                   QStringLiteral("--data-binary"),
                   QString::fromStdString("@" + bodyFile),
                   QString::fromStdString(url)};
  QProcess curl;
  curl.start(QStringLiteral("curl"), args);
  curl.waitForFinished(30000);
  const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
  if (out.size() != 2 || out[0] != "200") return -1;
  return out[1].toDouble() * 1000.0;
}

// Enrols a token at the bank and logs it in; fills the registry for HomeCubit and answers the
// auth code (empty on failure).
std::string enrolAndLogIn(const std::string& baseUrl, const std::string& bankDir,
                          const QString& documents, User& user) {
  SharedSecrets secrets = SharedSecrets::load();
  const Otpmodel serial = TOTPServices::generateFrom(secrets, DateTime::nowUtc().unixMillis(), 10);
  QProcess portal;
  portal.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--cacert"),
                QString::fromStdString(bankDir + "/ca.pem"), QStringLiteral("-H"),
                QStringLiteral("Content-Type: application/json"), QStringLiteral("--data"),
                QString::fromStdString("{\"serial\":\"" + serial.oTP + "\"}"),
                QString::fromStdString(baseUrl + "ssp/register")});
  portal.waitForFinished(30000);
  const auto registered =
      nlohmann::json::parse(portal.readAllStandardOutput().toStdString(), nullptr, false);
  if (!registered.is_object() || !registered.contains("activationCode")) return {};
  const std::string code = registered["activationCode"].get<std::string>();
  const std::string pin = "582046";
  if (!exchangeBody("api/ManageToken/Activate",
                    {{"SerialNumber", serial.oTP},
                     {"ActivationCode", code},
                     {"Brand", "B"},
                     {"Model", "M"},
                     {"Date", "2026-01-01 00:00:00.000"},
                     {"DeviceType", "PC"},
                     {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}}) ||
      !exchangeBody("api/ManageToken/SetPin",
                    {{"SerialNumber", serial.oTP}, {"Password", pin}, {"ActivationCode", code}})) {
    return {};
  }
  auto login = exchangeBody("api/ManageToken/Login", {{"SerialNumber", serial.oTP},
                                                      {"Password", pin},
                                                      {"ActivationCode", code},
                                                      {"AppVersion", "1.0.0"},
                                                      {"DeviceType", "Windows"}});
  if (!login) return {};
  user = User{serial.oTP, code, AppState::active, "B", "M"};
  locator().registerLazySingleton<DatabaseService>([documents] {
    auto store =
        std::make_unique<DatabaseService>(documents.toStdString(), std::make_shared<MemoryKeys>());
    store->opendb();
    return store;
  });
  locator().registerLazySingleton<TOTPServices>([] { return std::make_unique<TOTPServices>(); });
  locator().get<DatabaseService>().updateData(user);
  return nlohmann::json::parse(*login).at("authCode").get<std::string>();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;

  QTemporaryDir dir;
  QProcess bank;
  bank.setStandardErrorFile(QProcess::nullDevice());
  bank.start(QStringLiteral(QUELMOR_DEVBANK_BINARY),
             {QStringLiteral("--data"), dir.filePath(QStringLiteral("bank")),
              QStringLiteral("--port"), QStringLiteral("0")});
  QByteArray line;
  while (!line.contains('\n') && bank.waitForReadyRead(30000)) line += bank.readAllStandardOutput();
  auto match = QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)/"))
                   .match(QString::fromUtf8(line));
  if (!match.hasMatch()) {
    std::fprintf(stderr, "exchange_bench: the development bank did not start\n");
    return 1;
  }
  const std::string baseUrl = "https://127.0.0.1:" + match.captured(1).toStdString() + "/";
  const std::string bankDir = dir.filePath(QStringLiteral("bank")).toStdString();
  AssetLoader::instance().setRoot(bankDir + "/assets");
  // The exchange reads the bank's address from its environment file and takes the payload
  // encryption and the pinned client's factory from the registry, as in the program.
  DotEnv::load();
  AppEnviroment::setUpEnv();
  locator().registerLazySingleton<EncryptionService>(
      [] { return std::make_unique<EncryptionService>(); });
  locator().registerLazySingleton<SslPinning>([] { return std::make_unique<SslPinning>(); });

  // The same envelope for curl, made the way the exchange makes it.
  SharedSecrets secrets = SharedSecrets::load();
  TextMap fields = kFields;
  fields["Key"] = secrets.section(SharedSecrets::kSignatureKey);
  fields["Hash"] = Hashing::createSignature(fields);
  fields.erase("Key");
  const std::string bodyFile = dir.filePath(QStringLiteral("body.json")).toStdString();
  std::ofstream(bodyFile, std::ios::binary)
      << EncryptionService().encrypt(secrets, fields).toJson();

  const QStringList curlArgs{QStringLiteral("-s"),
                             QStringLiteral("-o"),
                             QStringLiteral("/dev/null"),
                             QStringLiteral("-w"),
                             QStringLiteral("%{http_code} %{time_total}"),
                             QStringLiteral("--cacert"),
                             QString::fromStdString(bankDir + "/ca.pem"),
                             QStringLiteral("-H"),
                             QStringLiteral("Content-Type: application/json"),
                             QStringLiteral("--data-binary"),
                             QString::fromStdString("@" + bodyFile),
                             QString::fromStdString(baseUrl + "api/ManageToken/Reactivate")};

  std::vector<double> exchange, curlTotal, curlProcess;
  for (int i = 0; i < iterations + 3; ++i) {  // the first 3 rounds warm up both sides
    const double e = timeExchange();
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), curlArgs);
    curl.waitForFinished(30000);
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    if (e < 0 || out.size() != 2 || out[0] != "200") {
      std::fprintf(stderr, "exchange_bench: a request failed (exchange %.1f, curl %s)\n", e,
                   curl.readAllStandardOutput().constData());
      return 1;
    }
    if (i < 3) continue;
    exchange.push_back(e);
    curlTotal.push_back(out[1].toDouble() * 1000.0);
    curlProcess.push_back(wall);
  }
  const double e = median(exchange), c = median(curlTotal), p = median(curlProcess);
  std::printf(
      "full exchange (new pinned client + TLS, sign, encrypt, post, decrypt, verify): median %.2f "
      "ms\n",
      e);
  std::printf(
      "curl POST of the same envelope, curl's own time_total:                 median %.2f ms\n", c);
  std::printf(
      "curl POST of the same envelope, including curl's process start:        median %.2f ms\n", p);
  std::printf("ratio exchange / curl time_total: %.2f (goal <= 1.5)\n", e / c);
  std::printf("ratio exchange / curl with process start: %.2f\n", e / p);
  std::printf("(%d rounds after 3 warm-up rounds)\n", iterations);

  // One full OTP generation against curl's POST of a GenerateOtp envelope.
  User user;
  const std::string authCode =
      enrolAndLogIn(baseUrl, bankDir, dir.filePath(QStringLiteral("docs")), user);
  if (authCode.empty()) {
    std::fprintf(stderr, "exchange_bench: enrolment or login at the bank failed\n");
    return 1;
  }
  TextMap otpFields{{"SerialNumber", *user.serialNumber},
                    {"ActivationCode", *user.activationCode},
                    {"MilliSecondSinceEpoch", std::to_string(DateTime::nowUtc().unixMillis())}};
  otpFields["Key"] = secrets.section(SharedSecrets::kSignatureKey);
  otpFields["Hash"] = Hashing::createSignature(otpFields);
  otpFields.erase("Key");
  const std::string otpBodyFile = dir.filePath(QStringLiteral("otp.json")).toStdString();
  std::ofstream(otpBodyFile, std::ios::binary)
      << EncryptionService().encrypt(secrets, otpFields).toJson();
  std::vector<double> otp, curlOtp;
  for (int i = 0; i < iterations + 3; ++i) {
    const double o = timeOtpGeneration(QString::fromStdString(authCode));
    const double c2 = curlPost(bankDir, baseUrl + "api/ManageTokenOTP/GenerateOtp", otpBodyFile,
                               "Bearer " + authCode);
    if (o < 0 || c2 < 0) {
      std::fprintf(stderr, "exchange_bench: an OTP request failed (HomeCubit %.1f, curl %.1f)\n", o,
                   c2);
      return 1;
    }
    if (i < 3) continue;
    otp.push_back(o);
    curlOtp.push_back(c2);
  }
  bank.terminate();
  bank.waitForFinished(10000);
  const double o = median(otp), c2 = median(curlOtp);
  std::printf(
      "full OTP generation (HomeCubit: new TLS, both signatures, weave, record saved): median %.2f "
      "ms\n",
      o);
  std::printf(
      "curl POST of a GenerateOtp envelope with the bearer, curl's time_total:  median %.2f ms\n",
      c2);
  std::printf("ratio OTP generation / curl time_total: %.2f (goal <= 1.5)\n", o / c2);
  return 0;
}
