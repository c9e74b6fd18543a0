// The pinned and plain HTTP clients against real development banks: whom each trusts, pinning
// through a CONNECT proxy, the HTTP contract the exchange relies on, and downloads.

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <fstream>
#include <memory>

#include "bank_client.h"
#include "base/date_time.h"
#include "connect_proxy.h"
#include "devbank_process.h"
#include "net_test_support.h"
#include "protocol/config/asset_loader.h"
#include "protocol/services/encryption_service.h"
#include "temp_folder.h"
#include "transport/http_client.h"
#include "transport/proxy_aware_http_overrides.h"
#include "transport/ssl_pinning.h"
#include "trusted_ca.h"

namespace quelmor::test {

namespace fs = std::filesystem;

// Two bank processes run for the whole class, each with its own CA, and the tests send them
// requests through freshly built clients. Bank A is the one whose CA the asset root from assetsA()
// holds; bank B plays the outsider. A check usually goes through three layers: whether a result
// arrived, whether it is ok(), and whether it carries a response, which separates a refused
// connection from an HTTP error. Controls, installers and proxy overrides outlive a single
// request, so cleanup() clears up after each test. Tests that stop a bank or need their own folder
// start an extra process.
class HttpClientTest : public QObject {
  Q_OBJECT

 private:
  // Declared before the banks because members are destroyed in reverse order: the folder that
  // holds their data has to outlive them.
  TempFolder tmp_;
  std::unique_ptr<DevbankProcess> bankA_;  // the bank whose CA the asset pins
  std::unique_ptr<DevbankProcess> bankB_;  // another bank with a CA of its own
  std::unique_ptr<BankClient> clientA_;

  // The root handed to AssetRootScope, not the certificate's own folder. Tests that build a root
  // themselves put the certificate at assets/cert/cert.pem below it.
  fs::path assetsA() const { return tmp_ / "a" / "assets"; }

  // The ten-digit serial is one the bank accepts; the two-digit one in
  // jsonBodiesAreDecodedAlsoOnFailure gets a 400. An empty optional means no result came in time,
  // so callers test it before looking inside.
  std::optional<HttpResult> registerAt(HttpClient& client, int port) {
    return postAndWait(client, bankUrl(port, "/ssp/register"), R"({"serial":"0123456789"})",
                       {{"Content-Type", "application/json"}});
  }

  // The scope ends on return, after the client has been built. The client therefore has to take in
  // the certificate during creation, and it keeps working once the asset root is switched back.
  std::unique_ptr<HttpClient> pinnedToA() {
    AssetRootScope scope(assetsA());
    return SslPinning().createPinnedClient();
  }

 private slots:
  // Runs once, before the first test. The bank client comes last because it needs the port of the
  // running bank A.
  void initTestCase() {
    bankA_ = std::make_unique<DevbankProcess>(tmp_ / "a");
    bankB_ = std::make_unique<DevbankProcess>(tmp_ / "b");
    clientA_ = std::make_unique<BankClient>(bankA_->port(), tmp_ / "a");
  }

  // Qt Test calls this after each test function and each data row, also when a QVERIFY has
  // returned early, so tests need no clean-up of their own for the proxy override. Bank B is not
  // reset here.
  void cleanup() {
    ProxyAwareHttpOverrides::uninstallForTesting();
    clientA_->postJson("/devbank/reset", nlohmann::json::object());
  }

  // The positive case that gives the refusals below their meaning: the handshake with bank A works
  // and a decoded JSON answer with a ten-character activation code comes back.
  void pinnedClientTrustsTheCertificateAsset() {
    auto client = pinnedToA();
    QVERIFY(client->isPinned());
    auto result = registerAt(*client, bankA_->port());
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->error));
    QCOMPARE(result->response->statusCode, 200);
    QVERIFY(result->response->json);
    QCOMPARE(result->response->json->at("activationCode").get<std::string>().size(), size_t(10));
  }

  void pinnedClientRefusesAnotherCaThatTheSystemTrustsAndPlainClientAcceptsIt() {
    // Before: the plain client trusts neither development CA.
    auto refusedPlain = registerAt(*HttpClient::createPlain(), bankB_->port());
    // This baseline is needed: if the system already trusted bank B, the later success of the
    // plain client would prove nothing about TrustedCa.
    QVERIFY(refusedPlain && !refusedPlain->ok() && !refusedPlain->response);

    // Held by pointer so that the trust can be withdrawn in the middle of the test by resetting
    // it.
    auto trusted = std::make_unique<TrustedCa>(tmp_ / "b");
    // Made while the system trusts bank B's CA, so the refusal shows that a pinned client does not
    // fall back on the system's trust store.
    auto pinned = registerAt(*pinnedToA(), bankB_->port());
    QVERIFY(pinned);
    QVERIFY(!pinned->ok());
    QVERIFY(!pinned->response);  // refused in the handshake: no response at all
    auto plain = registerAt(*HttpClient::createPlain(), bankB_->port());
    QVERIFY(plain);
    QVERIFY2(plain->ok(), qPrintable(plain->error));
    QCOMPARE(plain->response->statusCode, 200);
    // The plain client still refuses the CA that only the asset names.
    auto plainToA = registerAt(*HttpClient::createPlain(), bankA_->port());
    QVERIFY(plainToA && !plainToA->ok() && !plainToA->response);
    // And downloads go through the plain client too.
    BankClient clientB(bankB_->port(), tmp_ / "b");
    QCOMPARE(clientB.put("/devbank/installer", "MZ-installer").status, 200);
    std::optional<HttpResult> done;
    auto downloader = HttpClient::createPlain();
    const QString path = QString::fromStdString((tmp_ / "plain" / "update.exe").string());
    // The callback writes to a local by reference, so the test has to wait for it before leaving
    // this scope.
    downloader->download(bankUrl(bankB_->port(), "/api/ManageToken/UpdateInstaller"), path, {},
                         [&](const HttpResult& r) { done = r; });
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs));
    QVERIFY2(done->ok(), qPrintable(done->error));
    QCOMPARE(readBytes(path.toStdString()), QByteArray("MZ-installer"));

    // Once the CA is no longer trusted, the plain client refuses it again.
    trusted.reset();
    // A new client is used, so the refusal does not depend on what an earlier client had loaded or
    // connected to.
    auto afterUntrust = registerAt(*HttpClient::createPlain(), bankB_->port());
    QVERIFY(afterUntrust && !afterUntrust->ok() && !afterUntrust->response);
  }

  void theCertificateAssetIsReadAgainForEveryPinnedClient() {
    const fs::path dir = tmp_ / "changing";
    fs::create_directories(dir / "assets" / "cert");
    AssetRootScope scope(dir);
    // The same file path names first one CA, then the other. If the first content were cached, the
    // second pass would still accept bank A and refuse bank B, and both checks would fail.
    for (const auto& [pinned, other] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
      // The stream is a temporary, closed at the end of this statement, so the whole certificate
      // is on disk before the next client reads it.
      std::ofstream(dir / "assets" / "cert" / "cert.pem", std::ios::binary | std::ios::trunc)
          << readFileBytes(tmp_ / pinned / "ca.pem");
      const int pinnedPort = std::string(pinned) == "a" ? bankA_->port() : bankB_->port();
      const int otherPort = std::string(other) == "a" ? bankA_->port() : bankB_->port();
      auto accepted = registerAt(*SslPinning().createPinnedClient(), pinnedPort);
      QVERIFY(accepted && accepted->ok());
      auto refused = registerAt(*SslPinning().createPinnedClient(), otherPort);
      QVERIFY(refused && !refused->ok() && !refused->response);
    }
  }

  void everyCertificateInTheAssetIsATrustAnchor() {
    const fs::path both = tmp_ / "both";
    fs::create_directories(both / "assets" / "cert");
    // Two PEM blocks in one file, A's first. A loader that stopped after the first block would
    // pass for bank A and fail for bank B in the loop below.
    std::ofstream(both / "assets" / "cert" / "cert.pem", std::ios::binary)
        << readFileBytes(tmp_ / "a" / "ca.pem") << readFileBytes(tmp_ / "b" / "ca.pem");
    AssetRootScope scope(both);
    for (int port : {bankA_->port(), bankB_->port()}) {
      auto result = registerAt(*SslPinning().createPinnedClient(), port);
      QVERIFY(result);
      QVERIFY2(result->ok(), qPrintable(result->error));
    }
  }

  void pinningHoldsThroughAConnectProxy() {
    ConnectProxy proxy;
    // The override is process-wide and outlasts the local proxy object; cleanup() removes it
    // before it sends its own request.
    ProxyAwareHttpOverrides::install(
        ProxyAwareHttpOverrides(QStringLiteral("127.0.0.1"), QString::number(proxy.port())));
    auto accepted = registerAt(*pinnedToA(), bankA_->port());
    QVERIFY(accepted);
    QVERIFY2(accepted->ok(), qPrintable(accepted->error));
    auto refused = registerAt(*pinnedToA(), bankB_->port());
    QVERIFY(refused);
    QVERIFY(!refused->ok());
    QVERIFY(!refused->response);
    // Both targets in order show that the refused request had also reached the proxy: it failed on
    // bank B's certificate, not because the tunnel was never asked for.
    QCOMPARE(proxy.targets(), QStringList({QStringLiteral("127.0.0.1:%1").arg(bankA_->port()),
                                           QStringLiteral("127.0.0.1:%1").arg(bankB_->port())}));
  }

  void anUnreachableProxyIsAFailureWithoutResponse() {
    // A proxy port nobody listens on: no direct fallback.
    ProxyAwareHttpOverrides::install(
        ProxyAwareHttpOverrides(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
    // Bank A is running and its CA is pinned, so a direct connection would succeed. The failure
    // can thus only come from the proxy.
    auto result = registerAt(*pinnedToA(), bankA_->port());
    QVERIFY(result && !result->ok() && !result->response);
  }

  // "missing" and "empty" have the same content and differ only in the present flag: in one case
  // there is no file, in the other a file of zero bytes.
  void aMissingOrUnreadableCertificateAssetFailsBeforeAnyRequest_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("no PEM certificate") << QByteArray("not a certificate") << true;
    QTest::newRow("empty") << QByteArray() << true;
  }

  void aMissingOrUnreadableCertificateAssetFailsBeforeAnyRequest() {
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    TempFolder assets;
    if (present) {
      fs::create_directories(assets / "assets" / "cert");
      std::ofstream(assets / "assets" / "cert" / "cert.pem", std::ios::binary)
          << content.toStdString();
    }
    AssetRootScope scope(assets.path());
    // The exception comes from the factory itself, so the caller has no client with which a
    // request could be sent.
    QVERIFY_THROWS_EXCEPTION(AssetError, SslPinning().createPinnedClient());
  }

  // 299 is the upper end of the success range. 302 has to come back as it is, which also means
  // that the client does not follow redirects by itself.
  void theHttpContract_data() {
    QTest::addColumn<int>("controlStatus");
    QTest::addColumn<bool>("ok");
    QTest::newRow("201 is a success") << 201 << true;
    QTest::newRow("299 is a success") << 299 << true;
    QTest::newRow("302 is a failure with its response") << 302 << false;
    QTest::newRow("401 is a failure with its response") << 401 << false;
    QTest::newRow("500 is a failure with its response") << 500 << false;
  }

  void theHttpContract() {
    QFETCH(int, controlStatus);
    QFETCH(bool, ok);
    // Makes bank A answer with the chosen status and a fixed text: for 302 the body is "Test
    // control: HTTP 302" and a line feed, which the comparison below expects byte for byte.
    clientA_->controls({{"httpStatus", controlStatus}});
    auto result = postAndWait(*pinnedToA(), bankUrl(bankA_->port(), "/api/ManageToken/Reactivate"),
                              QByteArray::fromStdString(envelopeOf({{"SerialNumber", "1"}})),
                              {{"Content-Type", "application/json"}});
    QVERIFY(result);
    QCOMPARE(result->ok(), ok);
    QVERIFY(result->response);  // failure or not, the response is carried
    QCOMPARE(result->response->statusCode, controlStatus);
    QCOMPARE(result->response->body,
             QByteArray("Test control: HTTP ") + QByteArray::number(controlStatus) + "\n");
    QVERIFY(!result->response->json);  // a text body stays text
  }

  // A serial of two digits brings a 400 whose JSON body must still be decoded, since callers read
  // the bank's error message from it.
  void jsonBodiesAreDecodedAlsoOnFailure() {
    auto result = postAndWait(*pinnedToA(), bankUrl(bankA_->port(), "/ssp/register"),
                              R"({"serial":"12"})", {{"Content-Type", "application/json"}});
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->response->statusCode, 400);
    QVERIFY(result->response->json);
    QVERIFY(result->response->json->contains("error"));
  }

  void noListenerIsAFailureWithoutResponse() {
    // Starting a bank and stopping it yields a port that was in use a moment ago and now has no
    // listener, without guessing a number.
    DevbankProcess gone(tmp_ / "gone");
    const int port = gone.port();
    gone.stop();
    auto result = registerAt(*pinnedToA(), port);
    QVERIFY(result);
    QVERIFY(!result->ok());
    QVERIFY(!result->response);
    QVERIFY(!result->error.isEmpty());
  }

  // An address that is not https:// is refused before any connection: the envelope never leaves
  // in the clear, whichever client or call is used.
  void addressesThatAreNotHttpsAreRefusedWithoutAConnection() {
    QTcpServer plainServer;
    QVERIFY(plainServer.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Counts raw TCP connections, so even an attempt that broke off before sending a byte would
    // show.
    connect(&plainServer, &QTcpServer::newConnection, [&] { ++connections; });
    const QString http =
        QStringLiteral("http://127.0.0.1:%1/api/ManageToken/Login").arg(plainServer.serverPort());
    auto pinned = pinnedToA();
    auto plain = HttpClient::createPlain();
    for (HttpClient* client : {pinned.get(), plain.get()}) {
      auto result = postAndWait(*client, QUrl(http), "{}", {{"Content-Type", "application/json"}});
      QVERIFY(result);
      QVERIFY(!result->ok());
      QVERIFY(!result->response);
      // The text ties the failure to the scheme. A TLS handshake that failed against this silent
      // server would also give no response, but for another reason.
      QVERIFY2(result->error.contains("https://"), qPrintable(result->error));
    }
    std::optional<HttpResult> downloaded;
    const QString file = QString::fromStdString((tmp_ / "insecure.exe").string());
    plain->download(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ManageToken/UpdateInstaller")
                             .arg(plainServer.serverPort())),
                    file, nullptr, [&](const HttpResult& r) { downloaded = r; });
    QVERIFY(QTest::qWaitFor([&] { return downloaded.has_value(); }, kNetworkTimeoutMs));
    QVERIFY(!downloaded->ok() && !downloaded->response);
    QVERIFY(!QFile::exists(file));
    // newConnection is delivered by the event loop. Without this turn, a connection still waiting
    // to be reported would be missed and the count would be 0 by mistake.
    QCoreApplication::processEvents();
    QCOMPARE(connections, 0);
  }

  // Case and parameters such as charset do not matter and a +json suffix counts, but the subtype
  // must match as a whole: "jsonx" is not JSON.
  void jsonMediaTypes() {
    QVERIFY(isJsonMediaType("application/json"));
    QVERIFY(isJsonMediaType("Application/JSON; charset=utf-8"));
    QVERIFY(isJsonMediaType("text/json"));
    QVERIFY(isJsonMediaType("application/problem+json"));
    QVERIFY(!isJsonMediaType("text/plain"));
    QVERIFY(!isJsonMediaType("application/jsonx"));
    QVERIFY(!isJsonMediaType(""));
  }

  void downloadsReportProgressAndWriteTheFile_data() {
    QTest::addColumn<bool>("lengthUnknown");
    QTest::newRow("with Content-Length") << false;
    QTest::newRow("chunked, no length") << true;
  }

  void downloadsReportProgressAndWriteTheFile() {
    QFETCH(bool, lengthUnknown);
    QByteArray installer(300000, Qt::Uninitialized);
    // The bytes run 1, 14, 27 and so on, wrapping at 256 and repeating every 256 bytes, so lost or
    // shifted data shows up in the comparison unless the shift is a multiple of 256.
    for (int i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 13 + 1);
    QCOMPARE(clientA_->put("/devbank/installer", installer.toStdString()).status, 200);
    clientA_->controls({{"installerLengthUnknown", lengthUnknown}});

    // An older, longer file is overwritten from the start; missing folders are made.
    const fs::path target = tmp_ / "downloads" / (lengthUnknown ? "u" : "k") / "update.exe";
    fs::create_directories(target.parent_path());
    // 100,000 bytes longer than the installer: if the file were not truncated, a tail of 'x' would
    // remain and the comparison would fail.
    std::ofstream(target, std::ios::binary) << std::string(400000, 'x');

    std::vector<std::pair<qint64, qint64>> reports;
    std::optional<HttpResult> done;
    auto client = pinnedToA();
    client->download(
        bankUrl(bankA_->port(), "/api/ManageToken/UpdateInstaller"),
        QString::fromStdString(target.string()),
        [&](qint64 received, qint64 total) { reports.emplace_back(received, total); },
        [&](const HttpResult& r) { done = r; });
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs));
    QVERIFY2(done->ok(), qPrintable(done->error));
    QCOMPARE(done->response->statusCode, 200);
    QCOMPARE(readBytes(target), installer);
    QVERIFY(!reports.empty());
    QCOMPARE(reports.back().first, qint64(installer.size()));
    for (std::size_t i = 0; i < reports.size(); ++i) {
      // Without a Content-Length the total is reported as -1 in each call, so a progress display
      // has to cope with an unknown size.
      QCOMPARE(reports[i].second, lengthUnknown ? qint64(-1) : qint64(installer.size()));
      // Strictly greater, not equal: a repeated report of the same count, for instance a second
      // one at the end, fails the test.
      if (i > 0) QVERIFY(reports[i].first > reports[i - 1].first);
    }
  }

  void failedDownloadsLeaveNoFile() {
    // 404 (an address the bank does not serve): the body is not written anywhere.
    TempFolder fresh;
    DevbankProcess bank(fresh / "bank");
    std::unique_ptr<HttpClient> client;
    {
      // The scope is closed before the downloads start; the client pins this bank's CA from then
      // on, as in pinnedToA().
      AssetRootScope scope(fresh / "bank" / "assets");
      client = SslPinning().createPinnedClient();
    }
    const QString target = QString::fromStdString((fresh / "dl" / "update.exe").string());
    std::optional<HttpResult> done;
    client->download(bankUrl(bank.port(), "/api/ManageToken/NoSuchInstaller"), target, {},
                     [&](const HttpResult& r) { done = r; });
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs));
    QVERIFY(!done->ok());
    QCOMPARE(done->response->statusCode, 404);
    QVERIFY(!QFile::exists(target));

    // A target that cannot be written: a failure, and the answer is not kept.
    BankClient(bank.port(), fresh / "bank").put("/devbank/installer", "data");
    // A regular file stands where the target's parent folder should be, so neither the folder nor
    // update.exe can be created.
    std::ofstream(fresh / "file", std::ios::binary) << "x";
    const QString blocked = QString::fromStdString((fresh / "file" / "update.exe").string());
    // Without this the wait below would see the first download's result and return at once.
    done.reset();
    client->download(bankUrl(bank.port(), "/api/ManageToken/UpdateInstaller"), blocked, {},
                     [&](const HttpResult& r) { done = r; });
    QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kNetworkTimeoutMs));
    QVERIFY(!done->ok());
    QVERIFY(!QFile::exists(blocked));
  }

  // Runs after the last cleanup(), which still needs bank A, and ends both processes while their
  // folders under tmp_ exist.
  void cleanupTestCase() {
    bankA_.reset();
    bankB_.reset();
  }

 private:
  // Signs first and encrypts second, so the signature travels inside the envelope. Key and secrets
  // are taken from bank A's client, hence it works only after initTestCase(). It is not a slot, so
  // Qt Test does not run it as a test.
  std::string envelopeOf(const TextMap& fields) {
    TextMap signedFields = signRequest(fields, clientA_->signatureKey());
    return EncryptionService::encryptAt(clientA_->secrets(), signedFields, DateTime::nowUtc())
        .toJson();
  }
};

}  // namespace quelmor::test

// Creates a QCoreApplication without a GUI, which gives the network classes their event loop. The
// .moc include below is needed because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(quelmor::test::HttpClientTest)
#include "http_client_test.moc"
