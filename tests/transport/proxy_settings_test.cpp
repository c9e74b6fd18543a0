// The system proxy setting: the parsing table of the known-answer vectors, the environment
// mapping used on Linux, and a client that really goes through the installed proxy.

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/linux/environment_proxy_source.h"
#include "protocol/proxy/windows_proxy_helper.h"
#include "shell_test_support.h"
#include "transport/proxy_aware_http_overrides.h"

using namespace quelmor;
using namespace quelmor::platform;

// Checks how a proxy setting becomes a host and port, and whether HTTP clients then follow it. The
// two table tests pass InternetSettingsValues, taken from a JSON vector file or built from a fake
// environment, through parseProxySettings for one fixed service URL and compare the optional
// result. The last two tests use local listeners to see where a client really connects with and
// without an installed override. The override is held statically rather than per client, so the
// order of install and configureClient matters. The metatype declarations let both types travel
// through QTest data columns.
Q_DECLARE_METATYPE(quelmor::platform::InternetSettingsValues)
Q_DECLARE_METATYPE(std::optional<quelmor::ProxySettings>)

namespace {

// The token service's address, for which the proxy is looked up.
const std::string kServiceUrl = "https://token.bank.example/";

// Plays a settings store that cannot be read; the exception has to be absorbed by the helper that
// owns this source, not by the test.
class ThrowingSource : public InternetSettingsSource {
 public:
  InternetSettingsValues read() const override { throw std::runtime_error("registry unreadable"); }
};

class FixedSource : public InternetSettingsSource {
 public:
  explicit FixedSource(InternetSettingsValues values) : values_(std::move(values)) {}
  InternetSettingsValues read() const override { return values_; }

 private:
  InternetSettingsValues values_;
};

// Waits for a reply to finish (or gives up after a few seconds).
void waitFor(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The loop is the timer's context object, so a timer still pending when this function returns is
  // dropped instead of calling a destroyed loop.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  // If the reply finished earlier, its signal is already gone and the loop would run until the
  // timer fires. A timeout is not reported here, so callers have to check the outcome themselves.
  if (!reply->isFinished()) loop.exec();
}

}  // namespace

class ProxySettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this after every test function and every data row, so an override installed by
  // one test does not decide the route of the next.
  void cleanup() { test::resetProcessState(); }

  void parsesTheVectorTable_data() {
    QTest::addColumn<InternetSettingsValues>("values");
    QTest::addColumn<std::optional<ProxySettings>>("expected");

    std::ifstream in(QUELMOR_TEST_DATA "/vectors/proxy.json");
    QVERIFY(in.good());
    const auto vectors = nlohmann::json::parse(in);
    int index = 0;
    for (const auto& item : vectors.at("cases")) {
      const auto& input = item.at("input");
      InternetSettingsValues values;
      // A ProxyEnable given as a JSON string is a value of another type: read as absent.
      if (input.contains("ProxyEnable") && input["ProxyEnable"].is_number_integer()) {
        values.proxyEnable = input["ProxyEnable"].get<std::int64_t>();
      }
      if (input.contains("ProxyServer"))
        values.proxyServer = input["ProxyServer"].get<std::string>();
      std::optional<ProxySettings> expected;
      // A JSON null means that no proxy is to be found, and leaves the optional empty.
      if (!item.at("expected").is_null()) {
        expected = ProxySettings{item["expected"].at("host").get<std::string>(),
                                 item["expected"].at("port").get<std::string>()};
      }
      // The running index keeps row names distinct even when two inputs are the same, and the
      // dumped input shows which case failed.
      QTest::addRow("%d: %s", index++, input.dump().c_str()) << values << expected;
    }
    // Guards against a shortened vector file: at least 11 cases must have been read before the two
    // extra rows are added.
    QVERIFY(index > 10);
    // Credentials in the registry's value are dropped in both forms, whatever they hold.
    QTest::addRow("plain form with credentials")
        << InternetSettingsValues{1, "user:pa/ss@proxy.corp:3128"}
        << std::optional(ProxySettings{"proxy.corp", "3128"});
    // The service URL is https, so the https entry is chosen over a:80. Its credentials run up to
    // the last at sign, so "u:p@s:w@b:443" leaves host b and port 443.
    QTest::addRow("per-scheme form with credentials")
        << InternetSettingsValues{1, "http=a:80;https=u:p@s:w@b:443"}
        << std::optional(ProxySettings{"b", "443"});
  }

  void parsesTheVectorTable() {
    QFETCH(InternetSettingsValues, values);
    QFETCH(std::optional<ProxySettings>, expected);
    const std::optional<ProxySettings> actual = parseProxySettings(values, kServiceUrl);
    // Compared first because a failing QCOMPARE returns from the test, so below this line actual
    // holds a value whenever expected does.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected) {
      QCOMPARE(QString::fromStdString(actual->host), QString::fromStdString(expected->host));
      QCOMPARE(QString::fromStdString(actual->port), QString::fromStdString(expected->port));
    }
  }

  void helperGoesThroughItsSourceAndNeverThrows() {
    WindowsProxyHelper throwing(std::make_unique<ThrowingSource>());
    // A source that throws gives the same result as one with no proxy: an empty optional.
    QVERIFY(!throwing.getProxySettings(kServiceUrl).has_value());

    WindowsProxyHelper fixed(std::make_unique<FixedSource>(InternetSettingsValues{1, "h:81"}));
    QCOMPARE(fixed.getProxySettings(kServiceUrl), std::optional(ProxySettings{"h", "81"}));
  }

  void mapsEnvironmentVariables_data() {
    QTest::addColumn<QList<QByteArray>>("environment");  // NAME=VALUE pairs
    QTest::addColumn<QString>("expected");               // "host|port", or empty for none

    using L = QList<QByteArray>;
    QTest::newRow("nothing set") << L{} << QString();
    QTest::newRow("plain host:port") << L{"https_proxy=proxy:3128"} << "proxy|3128";
    QTest::newRow("scheme and slash")
        << L{"http_proxy=http://proxy.bank.example:8080/"} << "proxy.bank.example|8080";
    QTest::newRow("credentials dropped")
        << L{"HTTPS_PROXY=http://user:pw@10.0.0.5:3128"} << "10.0.0.5|3128";
    QTest::newRow("password with a slash")
        << L{"http_proxy=http://user:pa/ss@proxy.corp:3128"} << "proxy.corp|3128";
    QTest::newRow("password with an at sign and a path")
        << L{"http_proxy=http://us@r:p@ss@proxy.corp:3128/"} << "proxy.corp|3128";
    QTest::newRow("credentials without a scheme")
        << L{"http_proxy=user:secret@10.0.0.5:8080"} << "10.0.0.5|8080";
    // With all three variables set, the lower-case https_proxy decides, giving a and 1, although
    // the order in the list is not what the lookup sees.
    QTest::newRow("https_proxy wins")
        << L{"https_proxy=a:1", "http_proxy=b:2", "HTTP_PROXY=c:3"} << "a|1";
    QTest::newRow("upper case used") << L{"HTTP_PROXY=c:3"} << "c|3";
    QTest::newRow("empty value skipped") << L{"https_proxy=", "http_proxy=b:2"} << "b|2";
    // No default port is filled in: a proxy without a port counts as no proxy.
    QTest::newRow("no port") << L{"https_proxy=http://proxy"} << QString();
    QTest::newRow("socks is not an http proxy")
        << L{"https_proxy=socks5://proxy:1080"} << QString();
    QTest::newRow("bracketed IPv6 has too many pieces")
        << L{"https_proxy=http://[::1]:3128"} << QString();
  }

  void mapsEnvironmentVariables() {
    QFETCH(QList<QByteArray>, environment);
    QFETCH(QString, expected);
    std::map<std::string, std::string> table;
    for (const QByteArray& pair : environment) {
      // Splits at the first equals sign, so a value may contain others. "https_proxy=" becomes an
      // entry with an empty value, which the lookup below tells apart from a missing name.
      const auto equals = pair.indexOf('=');
      table[pair.left(equals).toStdString()] = pair.mid(equals + 1).toStdString();
    }
    // Mimics getenv: a null pointer for an unknown name, otherwise a pointer into the table's own
    // string, which stays valid because the table outlives the call.
    const auto values = internetSettingsFromEnvironment([&table](const char* name) -> const char* {
      auto it = table.find(name);
      return it == table.end() ? nullptr : it->second.c_str();
    });
    const std::optional<ProxySettings> actual = parseProxySettings(values, kServiceUrl);
    QCOMPARE(actual ? QString::fromStdString(actual->host + "|" + actual->port) : QString(),
             expected);
  }

  // Every client configured after the override is installed tunnels through the proxy, loopback
  // targets included, and none of them reaches the target directly.
  void installedOverrideCarriesEveryClientThroughTheProxy() {
    test::RecordingProxy proxy;
    test::CountingListener target;
    QVERIFY(proxy.port() != 0 && target.port() != 0);
    ProxyAwareHttpOverrides::install(
        ProxyAwareHttpOverrides(QStringLiteral("127.0.0.1"), QString::number(proxy.port())));

    // An https target makes Qt ask the proxy for a CONNECT tunnel, which is the request line
    // compared below.
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(target.port());
    for (const char* path : {"api/ManageToken/Activate", "api/ManageToken/Login"}) {
      QNetworkAccessManager client;
      ProxyAwareHttpOverrides::configureClient(client);
      // Declared after the client, so the reply is deleted before the manager that is its parent.
      std::unique_ptr<QNetworkReply> reply(
          client.post(QNetworkRequest(QUrl(base + path)), QByteArray("{}")));
      waitFor(reply.get());
      // The exchange must fail, since no usable tunnel is offered; a wait that merely timed out
      // would leave NoError and stop the test here.
      QVERIFY(reply->error() != QNetworkReply::NoError);
    }
    const QByteArray expected =
        QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(target.port()).toUtf8();
    QCOMPARE(proxy.requestLines(), (QList<QByteArray>{expected, expected}));
    QCOMPARE(target.connections(), 0);
    QCOMPARE(ProxyAwareHttpOverrides::current()->findProxy(),
             QStringLiteral("PROXY 127.0.0.1:%1;").arg(proxy.port()));
  }

  // Without an override a client connects straight to its target.
  void withoutOverrideClientsGoDirect() {
    test::RecordingProxy proxy;
    test::CountingListener target;
    QNetworkAccessManager client;
    ProxyAwareHttpOverrides::configureClient(client);
    std::unique_ptr<QNetworkReply> reply(client.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(target.port())))));
    waitFor(reply.get());
    QTRY_VERIFY(target.connections() >= 1);  // Qt retries once when the peer hangs up early
    // The proxy is listening but was never installed, so an empty record shows that the client did
    // not find it by another way.
    QVERIFY(proxy.requestLines().isEmpty());
  }
};

QTEST_MAIN(ProxySettingsTest)
#include "proxy_settings_test.moc"
