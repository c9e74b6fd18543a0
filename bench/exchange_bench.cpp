// Time of one full service exchange (fresh pinned client and TLS connection, sign, encrypt,
// post, decrypt, verify) against the same POST made with curl to the same development bank in
// the same run. Prints the medians and their ratio (goal: at most 1.5).
//   exchange_bench [ITERATIONS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/assets/asset_loader.h"
#include "core/network/service_exchange.h"
#include "core/services/encryption_service.h"
#include "core/services/hashing.h"
#include "core/services/shared_secrets.h"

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
double timeExchange(const std::string& baseUrl) {
  QObject owner;
  QEventLoop loop;
  bool failed = false;
  ExchangeHandlers h;
  h.fields = [] { return kFields; };
  h.success = [&](const ApiResponse&, const std::string&) { loop.quit(); };
  h.failure = [&](const ExchangeFailure& f) {
    failed = f.code != "400";  // the expected signed refusal carries StatusCode 400
    loop.quit();
  };
  h.error = [&] {
    failed = true;
    loop.quit();
  };
  ExchangeRequest request;
  request.baseUrl = baseUrl;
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;

  QTemporaryDir dir;
  QProcess bank;
  bank.setStandardErrorFile(QProcess::nullDevice());
  bank.start(QStringLiteral(QUELMOR_DEVBANK_BINARY),
             {QStringLiteral("--data"), dir.filePath(QStringLiteral("bank")), QStringLiteral("--port"),
              QStringLiteral("0")});
  QByteArray line;
  while (!line.contains('\n') && bank.waitForReadyRead(30000)) line += bank.readAllStandardOutput();
  auto match = QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(line));
  if (!match.hasMatch()) {
    std::fprintf(stderr, "exchange_bench: the development bank did not start\n");
    return 1;
  }
  const std::string baseUrl = "https://127.0.0.1:" + match.captured(1).toStdString() + "/";
  const std::string bankDir = dir.filePath(QStringLiteral("bank")).toStdString();
  AssetLoader::instance().setRoot(bankDir + "/assets");

  // The same envelope for curl, made the way the exchange makes it.
  SharedSecrets secrets = SharedSecrets::load();
  TextMap fields = kFields;
  fields["Key"] = secrets.section(SharedSecrets::kSignatureKey);
  fields["Hash"] = Hashing::createSignature(fields);
  fields.erase("Key");
  const std::string bodyFile = dir.filePath(QStringLiteral("body.json")).toStdString();
  std::ofstream(bodyFile, std::ios::binary) << EncryptionService().encrypt(fields).toJson();

  const QStringList curlArgs{QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                             QStringLiteral("-w"), QStringLiteral("%{http_code} %{time_total}"),
                             QStringLiteral("--cacert"), QString::fromStdString(bankDir + "/ca.pem"),
                             QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                             QStringLiteral("--data-binary"), QString::fromStdString("@" + bodyFile),
                             QString::fromStdString(baseUrl + "api/ManageToken/Reactivate")};

  std::vector<double> exchange, curlTotal, curlProcess;
  for (int i = 0; i < iterations + 3; ++i) {  // the first 3 rounds warm up both sides
    const double e = timeExchange(baseUrl);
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
  bank.terminate();
  bank.waitForFinished(10000);

  const double e = median(exchange), c = median(curlTotal), p = median(curlProcess);
  std::printf("full exchange (new pinned client + TLS, sign, encrypt, post, decrypt, verify): median %.2f ms\n", e);
  std::printf("curl POST of the same envelope, curl's own time_total:                 median %.2f ms\n", c);
  std::printf("curl POST of the same envelope, including curl's process start:        median %.2f ms\n", p);
  std::printf("ratio exchange / curl time_total: %.2f (goal <= 1.5)\n", e / c);
  std::printf("ratio exchange / curl with process start: %.2f\n", e / p);
  std::printf("(%d rounds after 3 warm-up rounds)\n", iterations);
  return 0;
}
