// The HTTP client's limits against a hostile network (the fault proxy in front of a development
// bank): every POST ends on its own within the idle and total limits, answers above the size
// limit or nested too deeply are refused, a POST whose connection breaks is sent once, requests
// speak HTTP/1.1, a download ends when it stops progressing but not when it is merely slow, and
// Qt's network thread reads neither an answer nor a download far ahead of the UI thread.
// The limits are shortened so that each case takes seconds.

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

#include "fault_proxy.h"
#include "net_test_support.h"
#include "running_bank.h"
#include "transport/http_client.h"
#include "transport/network_limits.h"
#include "transport/ssl_pinning.h"

namespace quelmor::test {

namespace {

constexpr const char* kActivate = "/api/ManageToken/Activate";
constexpr const char* kInstaller = "/api/ManageToken/UpdateInstaller";

NetworkLimits shortLimits() {
  NetworkLimits limits = NetworkLimits::builtIn();
  limits.idle = std::chrono::milliseconds(1000);
  limits.exchange = std::chrono::milliseconds(3000);
  limits.downloadProgressBytes = 16 * 1024;
  return limits;
}

}  // namespace

class HttpLimitsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  std::unique_ptr<FaultProxy> proxy_;
  std::unique_ptr<ScopedNetworkLimits> limits_;

  std::unique_ptr<HttpClient> pinned() {
    AssetRootScope scope(bank_->assetRoot());
    return SslPinning().createPinnedClient();
  }

  QUrl viaProxy(const char* path) const { return bankUrl(proxy_->port(), path); }

  struct Timed {
    HttpResult result;
    qint64 ms = 0;
  };

  std::optional<Timed> timedPost() {
    QElapsedTimer clock;
    clock.start();
    auto result = postAndWait(*pinned(), viaProxy(kActivate), R"({"value":"x"})",
                              {{"Content-Type", "application/json"}});
    if (!result) return std::nullopt;
    return Timed{std::move(*result), clock.elapsed()};
  }

  std::optional<Timed> timedDownload(const QString& target) {
    QElapsedTimer clock;
    clock.start();
    std::optional<HttpResult> done;
    auto client = pinned();
    client->download(viaProxy(kInstaller), target, {}, [&](HttpResult r) { done = std::move(r); });
    if (!QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs)) return std::nullopt;
    return Timed{std::move(*done), clock.elapsed()};
  }

 private slots:
  void initTestCase() {
    bank_ = std::make_unique<RunningBank>();
    proxy_ = std::make_unique<FaultProxy>(bank_->dataDir(), bank_->port());
    limits_ = std::make_unique<ScopedNetworkLimits>(shortLimits());
  }

  void cleanup() {
    proxy_->setMode(QStringLiteral("healthy"));
    proxy_->clear();
  }

  void everyPostEndsOnItsOwn_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");  // 0: no response
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("atMostMs");
    // idle 1 s, total 3 s
    QTest::newRow("stall") << "stall" << 0 << "no bytes moved for 1 s" << 850 << 2500;
    QTest::newRow("trickle") << "trickle" << 200 << "no complete answer within 3 s" << 2700 << 4500;
    QTest::newRow("oversize") << "oversize" << 200 << "larger than 65536 bytes" << 0 << 2000;
    QTest::newRow("oversize unannounced")
        << "oversize-unannounced" << 200 << "larger than 65536 bytes" << 0 << 2000;
    QTest::newRow("200,000 deep") << "deep" << 200 << "larger than 65536 bytes" << 0 << 2000;
    QTest::newRow("20,000 deep") << "deep-small" << 200 << "cannot be decoded" << 0 << 2000;
    QTest::newRow("random bytes") << "random" << 200 << "cannot be decoded" << 0 << 2000;
    QTest::newRow("truncated") << "truncated" << 200 << "" << 0 << 2000;
    QTest::newRow("500") << "status-500" << 500 << "HTTP status 500" << 0 << 2000;
    QTest::newRow("503") << "status-503" << 503 << "HTTP status 503" << 0 << 2000;
    QTest::newRow("plain HTTP") << "plain" << 0 << "" << 0 << 2000;
    QTest::newRow("reset before") << "reset-before" << 0 << "" << 0 << 2000;
    QTest::newRow("reset after") << "reset-after" << 0 << "" << 0 << 2000;
    QTest::newRow("refused") << "refuse" << 0 << "" << 0 << 2000;
  }

  void everyPostEndsOnItsOwn() {
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QString, why);
    QFETCH(int, atLeastMs);
    QFETCH(int, atMostMs);
    proxy_->setMode(mode);
    auto timed = timedPost();
    QVERIFY2(timed, "no result within the test's own time-out");
    const HttpResult& result = timed->result;
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(why), qPrintable(result.error));
    if (status == 0) {
      QVERIFY(!result.response);
    } else {
      QVERIFY(result.response);
      QCOMPARE(result.response->statusCode, status);
      QVERIFY(!result.response->json);
      // An answer refused for its size is not kept.
      if (why.contains("larger")) QVERIFY(result.response->body.isEmpty());
    }
    QVERIFY2(timed->ms >= atLeastMs && timed->ms <= atMostMs,
             qPrintable(QString::number(timed->ms)));
  }

  void aHealthyExchangePassesAndSpeaksHttp11() {
    auto timed = timedPost();
    QVERIFY(timed);
    // The bank refuses the made-up envelope with 400: the way there and back works.
    QVERIFY(timed->result.response);
    QCOMPARE(timed->result.response->statusCode, 400);
    QCOMPARE(proxy_->forwardedFor(kActivate), 1);
    // The proxy offers HTTP/2 first; the client does not take it.
    const nlohmann::json alpn = proxy_->stats()["alpn"];
    QVERIFY2(alpn.size() == 1 && alpn[0] != "h2", alpn.dump().c_str());
  }

  // The connection breaks after the request was read: Qt would send it again by itself; the
  // request must reach the server once and fail.
  void aPostWhoseConnectionBreaksIsSentOnce() {
    proxy_->setMode(QStringLiteral("reset-after"));
    auto timed = timedPost();
    QVERIFY(timed);
    QVERIFY(!timed->result.ok());
    QVERIFY(!timed->result.response);
    QTest::qWait(300);  // a resend would come at once
    const nlohmann::json stats = proxy_->stats();
    QCOMPARE(stats["requests"].value(kActivate, 0), 1);
    QCOMPARE(stats["connections"].get<int>(), 1);
  }

  void downloadsEndWhenTheyStopProgressing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("stall") << "stall";
    QTest::newRow("trickle") << "trickle";
  }

  void downloadsEndWhenTheyStopProgressing() {
    QFETCH(QString, mode);
    proxy_->setMode(mode);
    const QString target = QString::fromStdString(
        (bank_->folder() / ("dl-" + mode.toStdString()) / "update.exe").string());
    auto timed = timedDownload(target);
    QVERIFY(timed);
    QVERIFY(!timed->result.ok());
    QVERIFY2(timed->result.error.contains("within 1 s"), qPrintable(timed->result.error));
    QVERIFY2(timed->ms < 2500, qPrintable(QString::number(timed->ms)));
    QVERIFY(!QFile::exists(target));
  }

  // 320 KB at 32 KiB a second: ten seconds, longer than any exchange may take, but never fewer
  // than 16 KiB within a second.
  void aSlowButSteadyDownloadGoesOn() {
    QByteArray installer(320 * 1000, Qt::Uninitialized);
    for (int i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7 + 3);
    QCOMPARE(bank_->client().put("/devbank/installer", installer.toStdString()).status, 200);
    proxy_->setMode(QStringLiteral("slow"));
    const QString target =
        QString::fromStdString((bank_->folder() / "dl-slow" / "update.exe").string());
    auto timed = timedDownload(target);
    QVERIFY(timed);
    QVERIFY2(timed->result.ok(), qPrintable(timed->result.error));
    QVERIFY2(timed->ms > 3000, qPrintable(QString::number(timed->ms)));
    QCOMPARE(readBytes(target.toStdString()), installer);
  }

  // Qt's network thread reads on while the UI thread is busy; what it reads waits in memory. An
  // answer is read no further ahead than its size limit, a download only a few MiB ahead: while
  // the UI thread is held for 1.5 s, a server that sends as fast as it is read (256 MiB at most)
  // gets no more than that and the socket buffers out (before: all 256 MiB, or as much as it
  // could send in the time).
  void nothingIsReadFarAheadOfItsLimit_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<qint64>("mostSentWhileBusy");
    // The answer limit (64 KiB) or the download's read-ahead (4 MiB), plus the kernel's socket
    // buffers (some MiB on the loopback); seen here: 3-4 MiB and 7-9 MiB, and before the change
    // 90 MiB and 50 MiB on a busy machine.
    QTest::newRow("answer") << false << qint64(24) * 1024 * 1024;
    QTest::newRow("download") << true << qint64(24) * 1024 * 1024;
  }

  void nothingIsReadFarAheadOfItsLimit() {
    QFETCH(bool, download);
    QFETCH(qint64, mostSentWhileBusy);
    // Long enough limits that only the size ends the exchange.
    NetworkLimits roomy = shortLimits();
    roomy.idle = std::chrono::milliseconds(10000);
    roomy.exchange = std::chrono::milliseconds(20000);
    ScopedNetworkLimits scope(roomy);
    proxy_->setMode(QStringLiteral("flood"));
    std::optional<HttpResult> done;
    auto client = pinned();
    const QString target =
        QString::fromStdString((bank_->folder() / "dl-flood" / "update.exe").string());
    if (download) {
      DownloadOptions options;
      options.maxBytes = 64 * 1024 * 1024;
      client->download(
          viaProxy(kInstaller), target, {}, [&](HttpResult r) { done = std::move(r); }, options);
    } else {
      client->post(viaProxy(kActivate), R"({"value":"x"})", {{"Content-Type", "application/json"}},
                   [&](HttpResult r) { done = std::move(r); });
    }
    // Once the proxy has the request, the UI thread is busy for 1.5 s: the body comes meanwhile
    // (0.3 s after the answer's head), and nothing of it is handled on this thread.
    const char* path = download ? kInstaller : kActivate;
    QVERIFY(QTest::qWaitFor([&] { return proxy_->requestsFor(path) > 0; }, kNetworkTimeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const qint64 sentWhileBusy = proxy_->stats()["flood_sent"].get<qint64>();
    qInfo("%lld bytes sent while the UI thread was busy", static_cast<long long>(sentWhileBusy));
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs));
    QVERIFY(!done->ok());
    QVERIFY2(done->error.contains("larger than"), qPrintable(done->error));
    QVERIFY2(sentWhileBusy <= mostSentWhileBusy,
             qPrintable(
                 QStringLiteral("%1 bytes sent while the UI thread was busy").arg(sentWhileBusy)));
    QVERIFY(!QFile::exists(target));
  }

  // The environment file may shorten the built-in times, never lengthen them.
  void theEnvironmentFileShortensTheTimesOnly_data() {
    QTest::addColumn<QString>("idle");
    QTest::addColumn<qint64>("expectedIdleMs");
    const qint64 builtIn = NetworkLimits::builtIn().idle.count();
    QTest::newRow("shorter") << "1500" << qint64(1500);
    QTest::newRow("the shortest") << "100" << qint64(100);
    QTest::newRow("too short") << "99" << builtIn;
    QTest::newRow("longer") << QString::number(builtIn + 1) << builtIn;
    QTest::newRow("not a number") << "15s" << builtIn;
    QTest::newRow("negative") << "-5" << builtIn;
    QTest::newRow("absent") << "" << builtIn;
  }

  void theEnvironmentFileShortensTheTimesOnly() {
    QFETCH(QString, idle);
    QFETCH(qint64, expectedIdleMs);
    limits_.reset();  // the test's own limits would hide the file's
    std::string env = "prod_base_url=https://127.0.0.1/\nhttp_exchange_timeout_ms=2500\n";
    if (!idle.isEmpty()) env += "http_idle_timeout_ms=" + idle.toStdString() + "\n";
    AssetLoader::instance().preload("limits-test.env", env);
    DotEnv::resetForTesting();
    DotEnv::load("limits-test.env");
    const NetworkLimits limits = NetworkLimits::current();
    DotEnv::resetForTesting();
    limits_ = std::make_unique<ScopedNetworkLimits>(shortLimits());
    QCOMPARE(qint64(limits.idle.count()), expectedIdleMs);
    QCOMPARE(qint64(limits.exchange.count()), qint64(2500));
    QCOMPARE(limits.maxAnswerBytes, NetworkLimits::builtIn().maxAnswerBytes);
  }

  void cleanupTestCase() {
    limits_.reset();
    proxy_.reset();
    bank_.reset();
  }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::HttpLimitsTest)
#include "http_limits_test.moc"
