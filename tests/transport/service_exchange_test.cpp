// The service exchange against the development bank: every row of the outcome table, driven
// through the bank's test controls, for the login flow and for OTP generation (whose failures
// carry codes); the in-flight guard; the base address it reads; failures while the request is
// prepared; and the request itself.

#include <QTest>

#include <fstream>
#include <memory>

#include "bank_enrolment.h"
#include "base/date_time.h"
#include "flow_recorder.h"
#include "net_test_support.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "running_bank.h"
#include "temp_folder.h"
#include "transport/proxy_aware_http_overrides.h"

namespace quelmor::test {

namespace fs = std::filesystem;

// Drives the service exchange against one bank kept running for the whole suite and checks the
// sequence of states that a flow reports. One token is enrolled and one auth code fetched at the
// start, and the request builders reuse them. Before each row the bank's controls and the base
// address are put back, since rows change both. A FlowRecorder starts a request and collects
// states such as busy, success, failure and error while the event loop runs. Tests compare that
// list, and several also count the requests that reached the bank, to prove what was or was not
// sent.
const QString kNotReachable = QString::fromLatin1(kServerNotReachable);

// A data table of one text column: a row of each name with its value.
void addTextRows(const char* column,
                 std::initializer_list<std::pair<const char*, const char*>> rows) {
  // The column must exist before the first row is added, and its name must equal the variable that
  // the test fetches with QFETCH.
  QTest::addColumn<QString>(column);
  for (const auto& [name, value] : rows) QTest::newRow(name) << QString::fromLatin1(value);
}

class ServiceExchangeTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  EnrolledToken token_;
  std::string authCode_;

  // Sets no Authorization header and leaves tokenExpiredOnUnauthorized alone, so an HTTP 401 on
  // this request ends in a plain error.
  ExchangeRequest loginRequest() const {
    ExchangeRequest r;
    r.path = "api/ManageToken/Login";
    return r;
  }

  // Returns a callable instead of a finished map, because the exchange collects the fields while
  // it prepares the request. The PIN is captured by copy, so the caller's string need not outlive
  // the call.
  std::function<TextMap()> loginFields(std::string pin) const {
    return [this, pin] {
      return TextMap{{"SerialNumber", token_.serial},
                     {"Password", pin},
                     {"ActivationCode", token_.activationCode},
                     {"AppVersion", "1.1.0"},
                     {"DeviceType", "Windows"}};
    };
  }

  ExchangeRequest otpRequest(const std::string& authCode) const {
    ExchangeRequest r;
    r.path = "api/ManageTokenOTP/GenerateOtp";
    r.extraHeaders = {{"Authorization", "Bearer " + authCode}};
    // Makes an HTTP 401 report "failure:401:Token Expired" before the error state, where the login
    // request reports the error alone.
    r.tokenExpiredOnUnauthorized = true;
    return r;
  }

  std::function<TextMap()> otpFields() const {
    return [this] {
      // Generated inside the callable, so the time sent belongs to the moment the request is
      // prepared and not to the moment the test built it.
      Otpmodel local = TOTPServices().generate(DateTime::nowLocal(), 4);
      return TextMap{{"SerialNumber", token_.serial},
                     {"ActivationCode", token_.activationCode},
                     {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}};
    };
  }

  // Asks the bank for its own record of requests, so it counts what arrived and not what the
  // client believes it sent.
  std::size_t received() const { return bank_->client().get("/devbank/requests").json().size(); }

 private slots:
  void initTestCase() {
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true});
    registerExchangeServices();
    // Enrol one token through the bank directly.
    token_ = enrolAtBank(bank_->client(), "258036");
    // Needs the enrolled token, so it has to follow the enrolment above.
    authCode_ = authCodeAtBank(bank_->client(), token_);
  }

  void init() {
    // A row leaves its patch behind, for example a forced HTTP 500, and the request counts in the
    // tests are expected to start from zero.
    bank_->resetControls();
    useBaseAddress(bank_->baseUrl());
  }

  void outcomeTable_data() {
    QTest::addColumn<QString>("flow");      // "login" or "otp"
    QTest::addColumn<QString>("controls");  // JSON patch for the bank
    QTest::addColumn<QString>("pin");       // login only; "expire" asks for an expired auth code
    QTest::addColumn<QStringList>("expected");
    struct Row {
      const char* name;
      const char* flow;
      const char* controls;
      const char* pin;
      QStringList expected;
    };
    const char* ok = "{}";
    const char* pin = "258036";
    // Expected for a 2xx status other than 200, as the 201 and 299 rows show, while 302, 401 and
    // 500 on a login lead to the error state. The text has the form failure, code, message.
    const QString notReachable400 = "failure:400:" + kNotReachable;
    // Expected when HTTP says 200 but the answer's signature does not verify; the code 405 is
    // assigned on the client side, since the bank's HTTP status was 200.
    const QString notReachable405 = "failure:405:" + kNotReachable;
    const QStringList error{"busy", "error"};
    // Two states follow busy here: the failure that names the expired token, then the general
    // error.
    const QStringList tokenExpired{"busy", "failure:401:Token Expired", "error"};
    const Row rows[] = {
        {"login: HTTP 200, signature valid, StatusCode 200", "login", ok, pin, {"busy", "success"}},
        {"login: HTTP 200, signature valid, StatusCode 400 (wrong PIN)",
         "login",
         ok,
         "111111",
         {"busy", "failure:400:Invalid PIN"}},
        {"login: HTTP 200, signature valid, StatusCode 503 (control)",
         "login",
         R"({"refuse":{"statusCode":503,"body":"Closed for maintenance"}})",
         pin,
         {"busy", "failure:503:Closed for maintenance"}},
        {"login: HTTP 200, signature not valid",
         "login",
         R"({"breakSignature":true})",
         pin,
         {"busy", notReachable405}},
        {"login: HTTP 201", "login", R"({"httpStatus":201})", pin, {"busy", notReachable400}},
        {"login: HTTP 299", "login", R"({"httpStatus":299})", pin, {"busy", notReachable400}},
        {"login: HTTP 401", "login", R"({"httpStatus":401})", pin, error},
        {"login: HTTP 500", "login", R"({"httpStatus":500})", pin, error},
        {"login: HTTP 302", "login", R"({"httpStatus":302})", pin, error},
        {"login: envelope unreadable", "login", R"({"garbleAnswer":true})", pin, error},
        {"login: decryption failed", "login", R"({"corruptAnswer":true})", pin, error},

        {"otp: HTTP 200, signature valid, StatusCode 200", "otp", ok, "", {"busy", "success"}},
        {"otp: HTTP 200, signature valid, StatusCode 503 (control)",
         "otp",
         R"({"refuse":{"statusCode":503,"body":"Closed"}})",
         "",
         {"busy", "failure:503:Closed"}},
        {"otp: HTTP 200, signature not valid",
         "otp",
         R"({"breakSignature":true})",
         "",
         {"busy", notReachable405}},
        {"otp: HTTP 201", "otp", R"({"httpStatus":201})", "", {"busy", notReachable400}},
        {"otp: HTTP 401 (control)", "otp", R"({"httpStatus":401})", "", tokenExpired},
        {"otp: HTTP 401 (auth code expired)", "otp", R"({"authCodeValiditySeconds":0})", "expire",
         tokenExpired},
        {"otp: HTTP 500", "otp", R"({"httpStatus":500})", "", error},
        {"otp: envelope unreadable", "otp", R"({"garbleAnswer":true})", "", error},
    };
    for (const Row& row : rows) {
      QTest::newRow(row.name) << QString::fromLatin1(row.flow) << QString::fromLatin1(row.controls)
                              << QString::fromLatin1(row.pin) << row.expected;
    }
  }

  void outcomeTable() {
    QFETCH(QString, flow);
    QFETCH(QString, controls);
    QFETCH(QString, pin);
    QFETCH(QStringList, expected);
    // Must come before the login below: the "expire" row sets the validity to 0 seconds, and the
    // bank has to know that when it issues the code.
    bank_->client().controls(nlohmann::json::parse(controls.toStdString()));
    // Works on a copy, so an expired code fetched for one row does not replace the shared one used
    // by later rows.
    std::string auth = authCode_;
    if (pin == "expire") {
      // A fresh login whose auth code is already expired (validity 0 s).
      auth = authCodeAtBank(bank_->client(), token_);
    }
    FlowRecorder rec;
    if (flow == "login") {
      QVERIFY(rec.run(loginRequest(), loginFields(pin.toStdString())));
    } else {
      QVERIFY(rec.run(otpRequest(auth), otpFields()));
    }
    // Reads with value(0), which yields an empty string for an empty list, so a missing state
    // fails the comparison instead of asserting.
    QCOMPARE(rec.states.value(0), QStringLiteral("busy"));  // at once, before the event loop
    QVERIFY(rec.waitDone());
    QTest::qWait(50);  // nothing may follow the final state
    QCOMPARE(rec.states, expected);
    if (expected.contains("success")) {
      // The recorded body must already be readable JSON, so this also shows that the answer was
      // decrypted before success was reported.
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
      keyed["Key"] = bank_->client().signatureKey();
      // A failing QCOMPARE returns only from this lambda, but QtTest still marks the whole test as
      // failed.
      QCOMPARE(signer.sign(probe), Hashing::createSignature(keyed));
    };
    QVERIFY(rec.run(otpRequest(authCode_), otpFields()));
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.states, (QStringList{"busy", "success"}));
    // Fields in order, then "Hash"; the signature key itself is not sent.
    nlohmann::ordered_json sent;
    checkOnlyOtpRequest(bank_->client(), authCode_, sent);
    // A failed check inside the helper returns only from the helper, so the test has to stop
    // itself before it reads fields that may not be there.
    if (QTest::currentTestFailed()) return;
    TextMap map;
    for (const auto& [k, v] : sent.items()) {
      // The hash cannot cover itself, so it is left out when the signed map is rebuilt.
      if (k != "Hash") map[k] = v.get<std::string>();
    }
    map["Key"] = bank_->client().signatureKey();
    QCOMPARE(sent["Hash"].get<std::string>(), Hashing::createSignature(map));
  }

  void theLoginHookSeesTheUpdateDemandBeforeTheSignature() {
    // Both controls are on at once to prove the order: had the signature been checked first, the
    // flow would have reported the 405 failure.
    bank_->client().controls({{"forceUpdate", true}, {"breakSignature", true}});
    FlowRecorder rec;
    bool handled = false;
    // Returning true takes over the answer and ends the exchange without a further state;
    // returning false lets normal verification go on.
    rec.beforeVerification = [&](const ApiResponse& record) {
      if (record.statusCode != 426) return false;
      handled = true;
      return true;
    };
    QVERIFY(rec.run(loginRequest(), loginFields(token_.pin)));
    // Waits for the hook's flag, because a handled answer never produces the final state that
    // waitDone looks for.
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
    QVERIFY(first.run(loginRequest(), loginFields(token_.pin)));
    // The holder's state no longer says busy (a PIN check came in between): the guard holds.
    first.states << QStringLiteral("ValidPin");
    bool started = false;
    if (second == "same") {
      // Uses the same recorder, and so the same owner and path, while the first request is still
      // unanswered. The event loop has not run since then.
      started = first.run(loginRequest(), loginFields(token_.pin));
    } else if (second == "otherPath") {
      started = first.run(otpRequest(authCode_), otpFields());
    } else {
      started = other.run(loginRequest(), loginFields(token_.pin));
    }
    QCOMPARE(started, starts);
    // A refused run must leave no trace at the bank, so only the first request counts.
    const std::size_t expectedRequests = starts ? 2 : 1;
    QVERIFY(QTest::qWaitFor(
        [&] {
          // Adds up both recorders, because the second success may land in either: 1 + 0 when
          // refused, 2 + 0 for another path, 1 + 1 for another owner.
          return first.states.count("success") + other.states.count("success") ==
                 static_cast<qsizetype>(expectedRequests);
        },
        kNetworkTimeoutMs));
    // Gives a request that should have been refused time to reach the bank before the count is
    // taken.
    QTest::qWait(100);
    QCOMPARE(received(), expectedRequests);
    // Once the outcome is delivered, the same endpoint runs again.
    QVERIFY(first.run(loginRequest(), loginFields(token_.pin)));
    QVERIFY(first.waitDone());
    QCOMPARE(received(), expectedRequests + 1);
  }

  void aFlowMayStartItsNextRequestFromTheOutcome() {
    FlowRecorder rec;
    // Stays empty until the first success, so the second success does not start a third request.
    std::optional<bool> restarted;
    rec.onSuccess = [&](const ApiResponse&, const MessageSigner&) {
      // The inner run returns true only if the guard for this endpoint is released before the
      // success handler is called.
      if (!restarted) restarted = rec.run(loginRequest(), loginFields(token_.pin));
    };
    QVERIFY(rec.run(loginRequest(), loginFields(token_.pin)));
    // States pile up over both runs of the recorder, so two successes mean that both requests
    // completed.
    QVERIFY(QTest::qWaitFor([&] { return rec.states.count("success") == 2; }, kNetworkTimeoutMs));
    QCOMPARE(restarted, std::optional<bool>(true));
    QCOMPARE(received(), size_t(2));
  }

  // The base address is read by the exchange when the request is prepared; a missing or unsafe
  // one is a preparation failure: busy, then error, and nothing is sent.
  void baseAddressFailures_data() {
    // "unset" for a start-up that never set it
    addTextRows(
        "base",
        {{"never set up", "unset"}, {"empty", ""}, {"http://", "http"}, {"no scheme", "noscheme"}});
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
    // Both client kinds must refuse the address, so the check cannot depend on certificate
    // pinning.
    for (ClientKind kind : {ClientKind::pinned, ClientKind::plain}) {
      FlowRecorder rec;
      ExchangeRequest request = loginRequest();
      request.client = kind;
      QVERIFY(rec.run(request, loginFields(token_.pin)));
      QCOMPARE(rec.states, QStringList{"busy"});  // at once; the failure comes from the event loop
      QVERIFY(rec.waitDone());
      QTest::qWait(50);
      QCOMPARE(rec.states, (QStringList{"busy", "error"}));
    }
    // Counted once after the loop, so it covers the attempts of both client kinds.
    QCOMPARE(received(), size_t(0));
  }

  void noResponseIsTheErrorState_data() {
    addTextRows("why", {{"nobody listens", "closed"},
                        {"certificate of another CA", "tls"},
                        {"plain client, CA not trusted by the system", "plain"},
                        {"proxy unreachable", "proxy"}});
  }

  void noResponseIsTheErrorState() {
    QFETCH(QString, why);
    ExchangeRequest request = loginRequest();
    std::unique_ptr<RunningBank> other;
    if (why == "closed") {
      // This bank ends with the block, so the address was real a moment ago but nothing answers
      // there when the request runs.
      RunningBank gone;
      useBaseAddress(gone.baseUrl());
    } else if (why == "tls") {
      // Held outside the block so that the second bank stays up until the request has failed;
      // otherwise the row would test a closed port instead of a foreign certificate.
      other = std::make_unique<RunningBank>();
      useBaseAddress(other->baseUrl());  // pinned to our bank's CA, talking to another
    } else if (why == "plain") {
      request.client = ClientKind::plain;
    } else {
      // Points at port 1 on loopback, where no proxy is expected to listen, and is installed
      // before the run because clients take up the override when they are configured.
      ProxyAwareHttpOverrides::install(
          ProxyAwareHttpOverrides(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
    }
    FlowRecorder rec;
    QVERIFY(rec.run(request, loginFields(token_.pin)));
    QVERIFY(rec.waitDone());
    // Placed before the last comparison, since a failing QCOMPARE returns at once and would leave
    // the override to later rows.
    ProxyAwareHttpOverrides::uninstallForTesting();
    QCOMPARE(rec.states, (QStringList{"busy", "error"}));
  }

  void failuresWhilePreparingEndInTheErrorState_data() {
    addTextRows("broken", {{"certificate asset missing", "cert"},
                           {"secrets asset missing", "secrets"},
                           {"secrets with one section", "onesection"},
                           {"payload key of the wrong length", "payloadkey"},
                           {"a field the request needs is missing", "fields"}});
  }

  void failuresWhilePreparingEndInTheErrorState() {
    QFETCH(QString, broken);
    // Each row builds its own asset folder from the bank's good files and spoils one thing, so the
    // error can be traced to that one cause.
    TempFolder assets;
    const fs::path bankAssets = bank_->assetRoot();
    fs::create_directories(assets / "assets" / "cert");
    if (broken != "cert")
      fs::copy_file(bankAssets / "assets/cert/cert.pem", assets / "assets/cert/cert.pem");
    const std::string secrets = readFileBytes(bankAssets / "assets/info.txt");
    if (broken == "onesection") {
      // 200 bytes without a "---" separator, so the text has one section where several are needed.
      std::ofstream(assets / "assets/info.txt", std::ios::binary) << std::string(200, 's');
    } else if (broken == "payloadkey") {
      SharedSecrets s = SharedSecrets::fromText(secrets);
      // Rebuilds the file with the third section, index 2, replaced by "short"; the other four
      // keep their real content, so only that key's length is wrong.
      std::ofstream(assets / "assets/info.txt", std::ios::binary)
          << s.section(0) << "---" << s.section(1) << "---short---" << s.section(3) << "---"
          << s.section(4);
    } else if (broken != "secrets") {
      std::ofstream(assets / "assets/info.txt", std::ios::binary) << secrets;
    }
    // Declared after the temporary folder and therefore destroyed before it, so the scope ends
    // while the folder still exists.
    AssetRootScope scope(assets.path());
    FlowRecorder rec;
    std::function<TextMap()> fields = loginFields(token_.pin);
    if (broken == "fields")
      fields = []() -> TextMap { throw std::runtime_error("no serial number in the record"); };
    // The run is accepted even though preparation will fail: the exception surfaces later as the
    // error state and does not reach the caller.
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
    QVERIFY(rec.run(loginRequest(), loginFields(token_.pin)));
    QVERIFY(rec.waitDone());
    // Success is recorded before the handler throws, so the error follows it instead of replacing
    // it.
    QCOMPARE(rec.states, (QStringList{"busy", "success", "error"}));
  }

  void anExchangeEndsWithItsOwner() {
    // Holds the answer back for 400 ms so that the owner can be deleted while the request is still
    // open.
    bank_->client().controls({{"answerDelayMs", 400}});
    FlowRecorder rec;
    auto* owner = new QObject;
    QVERIFY(rec.run(loginRequest(), loginFields(token_.pin), owner));
    QVERIFY(QTest::qWaitFor([&] { return received() == 1; }, kNetworkTimeoutMs));  // under way
    delete owner;
    // Waits well past the 400 ms delay, so a late answer would have shown up in the recorder,
    // which is still alive.
    QTest::qWait(1000);
    QCOMPARE(rec.states, QStringList{"busy"});  // nothing reached the gone state holder
  }

  void cleanupTestCase() { bank_.reset(); }
};

}  // namespace quelmor::test

// Supplies a QCoreApplication, whose event loop the network calls and qWait need, without
// requiring a display.
QTEST_GUILESS_MAIN(quelmor::test::ServiceExchangeTest)
#include "service_exchange_test.moc"
