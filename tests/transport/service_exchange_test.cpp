// The service exchange against the development bank: every row of the outcome table, driven
// through the bank's test controls, for the login flow and for OTP generation (whose failures
// carry codes); the in-flight guard; the base address it reads; failures while the request is
// prepared; and the request itself.

#include <QTest>

#include <fstream>
#include <memory>

#include "bank_client.h"
#include "base/date_time.h"
#include "devbank_process.h"
#include "flow_recorder.h"
#include "net_test_support.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "temp_folder.h"
#include "transport/proxy_aware_http_overrides.h"

namespace quelmor::test {

namespace fs = std::filesystem;

const QString kNotReachable = QString::fromLatin1(kServerNotReachable);

class ServiceExchangeTest : public QObject {
  Q_OBJECT

 private:
  TempFolder tmp_;
  std::unique_ptr<DevbankProcess> bank_;
  std::unique_ptr<BankClient> client_;
  std::unique_ptr<AssetRootScope> assets_;
  std::string serial_;
  std::string code_;
  std::string authCode_;
  const std::string pin_ = "258036";

  ExchangeRequest loginRequest() const {
    ExchangeRequest r;
    r.path = "api/ManageToken/Login";
    return r;
  }

  std::function<TextMap()> loginFields(std::string pin) const {
    return [this, pin] {
      return TextMap{{"SerialNumber", serial_},
                     {"Password", pin},
                     {"ActivationCode", code_},
                     {"AppVersion", "1.1.0"},
                     {"DeviceType", "Windows"}};
    };
  }

  ExchangeRequest otpRequest(const std::string& authCode) const {
    ExchangeRequest r;
    r.path = "api/ManageTokenOTP/GenerateOtp";
    r.extraHeaders = {{"Authorization", "Bearer " + authCode}};
    r.tokenExpiredOnUnauthorized = true;
    return r;
  }

  std::function<TextMap()> otpFields() const {
    return [this] {
      Otpmodel local = TOTPServices().generate(DateTime::nowLocal(), 4);
      return TextMap{{"SerialNumber", serial_},
                     {"ActivationCode", code_},
                     {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}};
    };
  }

  std::size_t received() const { return client_->get("/devbank/requests").json().size(); }

 private slots:
  void initTestCase() {
    bank_ = std::make_unique<DevbankProcess>(tmp_ / "bank");
    client_ = std::make_unique<BankClient>(bank_->port(), tmp_ / "bank");
    assets_ = std::make_unique<AssetRootScope>(tmp_ / "bank" / "assets");
    registerExchangeServices();
    // Enrol one token through the bank directly.
    Otpmodel serial =
        TOTPServices::generateFrom(client_->secrets(), DateTime::nowUtc().unixMillis(), 10);
    serial_ = serial.oTP;
    code_ = client_->registerSerial(serial_);
    auto activated =
        client_->call("/api/ManageToken/Activate",
                      {{"SerialNumber", serial_},
                       {"ActivationCode", code_},
                       {"Brand", "B"},
                       {"Model", "M"},
                       {"Date", "2026-01-01 00:00:00.000"},
                       {"DeviceType", "PC"},
                       {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}});
    QCOMPARE(activated.record->statusCode, 200);
    auto pinSet =
        client_->call("/api/ManageToken/SetPin",
                      {{"SerialNumber", serial_}, {"Password", pin_}, {"ActivationCode", code_}});
    QCOMPARE(pinSet.record->statusCode, 200);
    auto login = client_->call("/api/ManageToken/Login", {{"SerialNumber", serial_},
                                                          {"Password", pin_},
                                                          {"ActivationCode", code_},
                                                          {"AppVersion", "1.1.0"},
                                                          {"DeviceType", "Windows"}});
    authCode_ = nlohmann::json::parse(login.record->body).at("authCode").get<std::string>();
  }

  void init() {
    client_->postJson("/devbank/reset", nlohmann::json::object());
    useBaseAddress(bank_->baseUrl());
  }

  void outcomeTable_data() {
    QTest::addColumn<QString>("flow");      // "login" or "otp"
    QTest::addColumn<QString>("controls");  // JSON patch for the bank
    QTest::addColumn<QString>("pin");       // login only
    QTest::addColumn<QStringList>("expected");
    const QString ok = QStringLiteral("{}");
    QTest::newRow("login: HTTP 200, signature valid, StatusCode 200")
        << "login" << ok << "258036" << QStringList{"busy", "success"};
    QTest::newRow("login: HTTP 200, signature valid, StatusCode 400 (wrong PIN)")
        << "login" << ok << "111111" << QStringList{"busy", "failure:400:Invalid PIN"};
    QTest::newRow("login: HTTP 200, signature valid, StatusCode 503 (control)")
        << "login"
        << R"({"refuse":{"statusCode":503,"body":"Closed for maintenance"}})"
        << "258036" << QStringList{"busy", "failure:503:Closed for maintenance"};
    QTest::newRow("login: HTTP 200, signature not valid")
        << "login"
        << R"({"breakSignature":true})"
        << "258036" << QStringList{"busy", "failure:405:" + kNotReachable};
    QTest::newRow("login: HTTP 201")
        << "login"
        << R"({"httpStatus":201})"
        << "258036" << QStringList{"busy", "failure:400:" + kNotReachable};
    QTest::newRow("login: HTTP 299")
        << "login"
        << R"({"httpStatus":299})"
        << "258036" << QStringList{"busy", "failure:400:" + kNotReachable};
    QTest::newRow("login: HTTP 401") << "login"
                                     << R"({"httpStatus":401})"
                                     << "258036" << QStringList{"busy", "error"};
    QTest::newRow("login: HTTP 500") << "login"
                                     << R"({"httpStatus":500})"
                                     << "258036" << QStringList{"busy", "error"};
    QTest::newRow("login: HTTP 302") << "login"
                                     << R"({"httpStatus":302})"
                                     << "258036" << QStringList{"busy", "error"};
    QTest::newRow("login: envelope unreadable") << "login"
                                                << R"({"garbleAnswer":true})"
                                                << "258036" << QStringList{"busy", "error"};
    QTest::newRow("login: decryption failed") << "login"
                                              << R"({"corruptAnswer":true})"
                                              << "258036" << QStringList{"busy", "error"};

    QTest::newRow("otp: HTTP 200, signature valid, StatusCode 200")
        << "otp" << ok << "" << QStringList{"busy", "success"};
    QTest::newRow("otp: HTTP 200, signature valid, StatusCode 503 (control)")
        << "otp"
        << R"({"refuse":{"statusCode":503,"body":"Closed"}})"
        << "" << QStringList{"busy", "failure:503:Closed"};
    QTest::newRow("otp: HTTP 200, signature not valid")
        << "otp"
        << R"({"breakSignature":true})"
        << "" << QStringList{"busy", "failure:405:" + kNotReachable};
    QTest::newRow("otp: HTTP 201") << "otp"
                                   << R"({"httpStatus":201})"
                                   << "" << QStringList{"busy", "failure:400:" + kNotReachable};
    QTest::newRow("otp: HTTP 401 (control)")
        << "otp"
        << R"({"httpStatus":401})"
        << "" << QStringList{"busy", "failure:401:Token Expired", "error"};
    QTest::newRow("otp: HTTP 401 (auth code expired)")
        << "otp"
        << R"({"authCodeValiditySeconds":0})"
        << "expire" << QStringList{"busy", "failure:401:Token Expired", "error"};
    QTest::newRow("otp: HTTP 500") << "otp"
                                   << R"({"httpStatus":500})"
                                   << "" << QStringList{"busy", "error"};
    QTest::newRow("otp: envelope unreadable") << "otp"
                                              << R"({"garbleAnswer":true})"
                                              << "" << QStringList{"busy", "error"};
  }

  void outcomeTable() {
    QFETCH(QString, flow);
    QFETCH(QString, controls);
    QFETCH(QString, pin);
    QFETCH(QStringList, expected);
    client_->controls(nlohmann::json::parse(controls.toStdString()));
    std::string auth = authCode_;
    if (pin == "expire") {
      // A fresh login whose auth code is already expired (validity 0 s).
      auto login = client_->call("/api/ManageToken/Login", {{"SerialNumber", serial_},
                                                            {"Password", pin_},
                                                            {"ActivationCode", code_},
                                                            {"AppVersion", "1.1.0"},
                                                            {"DeviceType", "Windows"}});
      auth = nlohmann::json::parse(login.record->body).at("authCode").get<std::string>();
    }
    FlowRecorder rec;
    if (flow == "login") {
      QVERIFY(rec.run(loginRequest(), loginFields(pin.toStdString())));
    } else {
      QVERIFY(rec.run(otpRequest(auth), otpFields()));
    }
    QCOMPARE(rec.states.value(0), QStringLiteral("busy"));  // at once, before the event loop
    QVERIFY(rec.waitDone());
    QTest::qWait(50);  // nothing may follow the final state
    QCOMPARE(rec.states, expected);
    if (expected.contains("success")) {
      auto body = nlohmann::json::parse(rec.answer->body);
      QVERIFY(body.contains(flow == "login" ? "authCode" : "OTP"));
    }
  }

  void theRequestIsSignedEncryptedAndCarriesItsHeaders() {
    FlowRecorder rec;
    // The flow's signer signs with the request's signature key, which it never hands out.
    rec.onSuccess = [&](const ApiResponse&, const MessageSigner& signer) {
      const TextMap probe{{"OTP", "K7Q2"}, {"Date", "02/05/2024"}};
      TextMap keyed = probe;
      keyed["Key"] = client_->signatureKey();
      QCOMPARE(signer.sign(probe), Hashing::createSignature(keyed));
    };
    QVERIFY(rec.run(otpRequest(authCode_), otpFields()));
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.states, (QStringList{"busy", "success"}));
    auto requests = client_->get("/devbank/requests").json();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0]["path"].get<std::string>(),
             std::string("/api/ManageTokenOTP/GenerateOtp"));
    QCOMPARE(requests[0]["authorization"].get<std::string>(), "Bearer " + authCode_);
    // Fields in order, then "Hash"; the signature key itself is not sent.
    auto sent = nlohmann::ordered_json::parse(requests[0]["plaintext"].get<std::string>());
    std::vector<std::string> keys;
    TextMap map;
    for (const auto& [k, v] : sent.items()) {
      keys.push_back(k);
      if (k != "Hash") map[k] = v.get<std::string>();
    }
    QCOMPARE(keys, (std::vector<std::string>{"SerialNumber", "ActivationCode",
                                             "MilliSecondSinceEpoch", "Hash"}));
    map["Key"] = client_->signatureKey();
    QCOMPARE(sent["Hash"].get<std::string>(), Hashing::createSignature(map));
  }

  void theLoginHookSeesTheUpdateDemandBeforeTheSignature() {
    client_->controls({{"forceUpdate", true}, {"breakSignature", true}});
    FlowRecorder rec;
    bool handled = false;
    rec.beforeVerification = [&](const ApiResponse& record) {
      if (record.statusCode != 426) return false;
      handled = true;
      return true;
    };
    QVERIFY(rec.run(loginRequest(), loginFields(pin_)));
    QVERIFY(QTest::qWaitFor([&] { return handled; }, kNetworkTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(rec.states, QStringList{"busy"});  // the flow moves on by itself
  }

  // The exchange refuses a second run of one owner's endpoint until the first has delivered its
  // outcome; another endpoint of the same owner, or another owner, runs beside it.
  void aSecondRunWhileInFlight_data() {
    QTest::addColumn<QString>("second");  // "same", "otherPath", "otherOwner"
    QTest::addColumn<bool>("starts");
    QTest::newRow("same owner, same path: refused") << "same" << false;
    QTest::newRow("same owner, another path: runs") << "otherPath" << true;
    QTest::newRow("another owner, same path: runs") << "otherOwner" << true;
  }

  void aSecondRunWhileInFlight() {
    QFETCH(QString, second);
    QFETCH(bool, starts);
    FlowRecorder first;
    FlowRecorder other;
    QVERIFY(first.run(loginRequest(), loginFields(pin_)));
    // The holder's state no longer says busy (a PIN check came in between): the guard holds.
    first.states << QStringLiteral("ValidPin");
    bool started = false;
    if (second == "same") {
      started = first.run(loginRequest(), loginFields(pin_));
    } else if (second == "otherPath") {
      started = first.run(otpRequest(authCode_), otpFields());
    } else {
      started = other.run(loginRequest(), loginFields(pin_));
    }
    QCOMPARE(started, starts);
    const std::size_t expectedRequests = starts ? 2 : 1;
    QVERIFY(QTest::qWaitFor(
        [&] {
          return first.states.count("success") + other.states.count("success") ==
                 static_cast<qsizetype>(expectedRequests);
        },
        kNetworkTimeoutMs));
    QTest::qWait(100);
    QCOMPARE(received(), expectedRequests);
    // Once the outcome is delivered, the same endpoint runs again.
    QVERIFY(first.run(loginRequest(), loginFields(pin_)));
    QVERIFY(first.waitDone());
    QCOMPARE(received(), expectedRequests + 1);
  }

  void aFlowMayStartItsNextRequestFromTheOutcome() {
    FlowRecorder rec;
    std::optional<bool> restarted;
    rec.onSuccess = [&](const ApiResponse&, const MessageSigner&) {
      if (!restarted) restarted = rec.run(loginRequest(), loginFields(pin_));
    };
    QVERIFY(rec.run(loginRequest(), loginFields(pin_)));
    QVERIFY(QTest::qWaitFor([&] { return rec.states.count("success") == 2; }, kNetworkTimeoutMs));
    QCOMPARE(restarted, std::optional<bool>(true));
    QCOMPARE(received(), size_t(2));
  }

  // The base address is read by the exchange when the request is prepared; a missing or unsafe
  // one is a preparation failure: busy, then error, and nothing is sent.
  void baseAddressFailures_data() {
    QTest::addColumn<QString>("base");  // "unset" for a start-up that never set it
    QTest::newRow("never set up") << "unset";
    QTest::newRow("empty") << "";
    QTest::newRow("http://") << "http";
    QTest::newRow("no scheme") << "noscheme";
  }

  void baseAddressFailures() {
    QFETCH(QString, base);
    const std::string https = bank_->baseUrl();
    if (base == "unset") {
      useBaseAddress(std::nullopt);
    } else if (base == "http") {
      useBaseAddress("http" + https.substr(std::string("https").size()));
    } else if (base == "noscheme") {
      useBaseAddress(https.substr(std::string("https://").size()));
    } else {
      useBaseAddress(base.toStdString());
    }
    for (ClientKind kind : {ClientKind::pinned, ClientKind::plain}) {
      FlowRecorder rec;
      ExchangeRequest request = loginRequest();
      request.client = kind;
      QVERIFY(rec.run(request, loginFields(pin_)));
      QCOMPARE(rec.states, QStringList{"busy"});  // at once; the failure comes from the event loop
      QVERIFY(rec.waitDone());
      QTest::qWait(50);
      QCOMPARE(rec.states, (QStringList{"busy", "error"}));
    }
    QCOMPARE(received(), size_t(0));
  }

  void noResponseIsTheErrorState_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("nobody listens") << "closed";
    QTest::newRow("certificate of another CA") << "tls";
    QTest::newRow("plain client, CA not trusted by the system") << "plain";
    QTest::newRow("proxy unreachable") << "proxy";
  }

  void noResponseIsTheErrorState() {
    QFETCH(QString, why);
    ExchangeRequest request = loginRequest();
    std::unique_ptr<DevbankProcess> other;
    std::unique_ptr<TempFolder> otherDir;
    if (why == "closed") {
      otherDir = std::make_unique<TempFolder>();
      DevbankProcess gone(*otherDir / "bank");
      useBaseAddress(gone.baseUrl());
    } else if (why == "tls") {
      otherDir = std::make_unique<TempFolder>();
      other = std::make_unique<DevbankProcess>(*otherDir / "bank");
      useBaseAddress(other->baseUrl());  // pinned to our bank's CA, talking to another
    } else if (why == "plain") {
      request.client = ClientKind::plain;
    } else {
      ProxyAwareHttpOverrides::install(
          ProxyAwareHttpOverrides(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
    }
    FlowRecorder rec;
    QVERIFY(rec.run(request, loginFields(pin_)));
    QVERIFY(rec.waitDone());
    ProxyAwareHttpOverrides::uninstallForTesting();
    QCOMPARE(rec.states, (QStringList{"busy", "error"}));
  }

  void failuresWhilePreparingEndInTheErrorState_data() {
    QTest::addColumn<QString>("broken");
    QTest::newRow("certificate asset missing") << "cert";
    QTest::newRow("secrets asset missing") << "secrets";
    QTest::newRow("secrets with one section") << "onesection";
    QTest::newRow("payload key of the wrong length") << "payloadkey";
    QTest::newRow("a field the request needs is missing") << "fields";
  }

  void failuresWhilePreparingEndInTheErrorState() {
    QFETCH(QString, broken);
    TempFolder assets;
    const fs::path bankAssets = tmp_ / "bank" / "assets";
    fs::create_directories(assets / "assets" / "cert");
    if (broken != "cert")
      fs::copy_file(bankAssets / "assets/cert/cert.pem", assets / "assets/cert/cert.pem");
    const std::string secrets = readFileBytes(bankAssets / "assets/info.txt");
    if (broken == "onesection") {
      std::ofstream(assets / "assets/info.txt", std::ios::binary) << std::string(200, 's');
    } else if (broken == "payloadkey") {
      SharedSecrets s = SharedSecrets::fromText(secrets);
      std::ofstream(assets / "assets/info.txt", std::ios::binary)
          << s.section(0) << "---" << s.section(1) << "---short---" << s.section(3) << "---"
          << s.section(4);
    } else if (broken != "secrets") {
      std::ofstream(assets / "assets/info.txt", std::ios::binary) << secrets;
    }
    AssetRootScope scope(assets.path());
    FlowRecorder rec;
    std::function<TextMap()> fields = loginFields(pin_);
    if (broken == "fields")
      fields = []() -> TextMap { throw std::runtime_error("no serial number in the record"); };
    QVERIFY(rec.run(loginRequest(), fields));
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.states, (QStringList{"busy", "error"}));
    QCOMPARE(received(), size_t(0));  // nothing was sent
  }

  void aFailureInSuccessHandlingIsTheErrorState() {
    FlowRecorder rec;
    rec.onSuccess = [](const ApiResponse&, const MessageSigner&) {
      throw std::runtime_error("record not saved");
    };
    QVERIFY(rec.run(loginRequest(), loginFields(pin_)));
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.states, (QStringList{"busy", "success", "error"}));
  }

  void anExchangeEndsWithItsOwner() {
    client_->controls({{"answerDelayMs", 400}});
    FlowRecorder rec;
    auto* owner = new QObject;
    QVERIFY(rec.run(loginRequest(), loginFields(pin_), owner));
    QVERIFY(QTest::qWaitFor([&] { return received() == 1; }, kNetworkTimeoutMs));  // under way
    delete owner;
    QTest::qWait(1000);
    QCOMPARE(rec.states, QStringList{"busy"});  // nothing reached the gone state holder
  }

  void cleanupTestCase() {
    assets_.reset();
    bank_.reset();
  }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::ServiceExchangeTest)
#include "service_exchange_test.moc"
