// HomeCubit.generateOtp against the development bank: every outcome row as one table (driven by
// the bank's test controls, including the OTP body's own signature, date forms, issued halves of
// the wrong length and expiry values as text), whether the record is stored again, the woven
// password accepted by internet banking, the busy guard and failures before the request.

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/home/home_cubit.h"
#include "home_test_support.h"
#include "net_test_support.h"
#include "running_bank.h"
#include "storage/box.h"

namespace quelmor::test {

namespace fs = std::filesystem;
using namespace quelmor::home;

// A state as text: "GeneratingOtp", "GeneratedOtp:M:S", "GenerateOtpFailed:CODE:MESSAGE", "Error".
QString describe(const HomeState& state) {
  // Tests the alternatives one by one; whatever is left falls through to "Error", so a state type
  // without a branch here would also be recorded as "Error".
  if (std::holds_alternative<HomeInitState>(state)) return "HomeInitState";
  if (std::holds_alternative<GeneratingOtp>(state)) return "GeneratingOtp";
  if (const auto* g = std::get_if<GeneratedOtp>(&state)) {
    return QStringLiteral("GeneratedOtp:%1:%2").arg(g->expiryMinutes).arg(g->expirySeconds);
  }
  if (const auto* f = std::get_if<GenerateOtpFailed>(&state)) {
    return QStringLiteral("GenerateOtpFailed:%1:%2").arg(f->code, f->message);
  }
  return "Error";
}

// Records the text of each state the cubit emits, so a test can compare the whole sequence. It has
// to be created before generateOtp is called, or the first GeneratingOtp could be missed. It is a
// QObject so that it can be the connection's context: destroying the log ends the connection.
class StateLog : public QObject {
 public:
  explicit StateLog(HomeCubit& cubit) {
    connect(&cubit, &HomeCubit::stateChanged, this, [this](const HomeState& s) {
      states << describe(s);
      // Filled by GeneratedOtp alone, so the password stays empty in a run that fails.
      if (const auto* g = std::get_if<GeneratedOtp>(&s)) password = g->otp;
    });
  }
  // Spins the event loop until the last state is something other than GeneratingOtp, and returns
  // false on timeout. It stops at the first such state, so a run that emits two after
  // GeneratingOtp, as HTTP 401 does, may still have one to come.
  bool waitDone() {
    return QTest::qWaitFor([this] { return !states.isEmpty() && states.back() != "GeneratingOtp"; },
                           kNetworkTimeoutMs);
  }
  QStringList states;
  QString password;
};

const QString kNotReachable = QString::fromLatin1(kServerNotReachable);

// One bank, one enrolment and one auth code serve the whole class, so a test that changes the
// bank's controls or the stored record must not leave that change to the next one.
class HomeCubitTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  EnrolledToken token_;
  std::string authCode_;

  // The data file of the "User" box; outcomes compares its size before and after a run to see
  // whether the record was stored.
  fs::path dataFile() const {
    return storage::Box::filesFor(bank_->folder() / "docs", "User").data;
  }

 private slots:
  // The order matters: enrolment needs the running bank, and both the services and the login need
  // the token that enrolment returns.
  void initTestCase() {
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true});
    token_ = enrolAtBank(bank_->client());
    setUpHomeServices(bank_->folder() / "docs", token_);
    authCode_ = nlohmann::json::parse(loginThroughExchange(bank_->baseUrl(), token_))
                    .at("authCode")
                    .get<std::string>();
  }

  // Qt Test runs this before each test function and each data row, so one row's patch does not
  // reach the next. The tests that count requests or read entry 0 rely on no earlier requests
  // being listed.
  void init() { bank_->resetControls(); }

  void outcomes_data() {
    QTest::addColumn<QString>("controls");  // JSON patch for the bank
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("storedAgain");
    // Used where the record was accepted with status 200 but the OTP body's own signature fails.
    // These rows expect storedAgain to be true: the record is stored even though no password
    // results.
    const QString failed200 = "GenerateOtpFailed:200:" + kNotReachable;
    // Both texts go into the JSON unescaped, so they must not contain quotes or backslashes.
    auto date = [](const char* text, const char* signedAs) {
      return QStringLiteral(R"({"otpDate":{"text":"%1","signedAs":"%2"}})").arg(text, signedAs);
    };
    // Without a patch the validity is 90 seconds, which is 1 minute and 30 seconds.
    QTest::newRow("woven") << "{}" << QStringList{"GeneratingOtp", "GeneratedOtp:1:30"} << true;
    // Zero validity still counts as a generated password, not as a failure.
    QTest::newRow("0 seconds of validity")
        << R"({"otpValiditySeconds":0})" << QStringList{"GeneratingOtp", "GeneratedOtp:0:0"}
        << true;
    // 4500 / 60 = 75 with no remainder; minutes are not carried over into hours.
    QTest::newRow("75 minutes") << R"({"otpValiditySeconds":4500})"
                                << QStringList{"GeneratingOtp", "GeneratedOtp:75:0"} << true;
    QTest::newRow("body signature with another key")
        << R"({"otpBodyHash":"wrong"})" << QStringList{"GeneratingOtp", failed200} << true;
    QTest::newRow("body signature missing")
        << R"({"otpBodyHash":"missing"})" << QStringList{"GeneratingOtp", failed200} << true;
    QTest::newRow("date with Z: the fields as written")
        << date("2024-05-02T01:00:00Z", "02/05/2024")
        << QStringList{"GeneratingOtp", "GeneratedOtp:1:30"} << true;
    QTest::newRow("date without zone: the fields as written")
        << date("2024-05-02T01:00:00", "02/05/2024")
        << QStringList{"GeneratingOtp", "GeneratedOtp:1:30"} << true;
    // 01:00 on 2 May at +03:00 is 22:00 UTC on 1 May, so the signature must cover 01/05/2024.
    QTest::newRow("date with +03:00: the UTC instant's day")
        << date("2024-05-02T01:00:00+03:00", "01/05/2024")
        << QStringList{"GeneratingOtp", "GeneratedOtp:1:30"} << true;
    QTest::newRow("date with +03:00 signed over the written day")
        << date("2024-05-02T01:00:00+03:00", "02/05/2024")
        << QStringList{"GeneratingOtp", failed200} << true;
    QTest::newRow("date signed in another form") << date("2024-05-02T01:00:00Z", "2024-05-02")
                                                 << QStringList{"GeneratingOtp", failed200} << true;
    // Unlike a signature mismatch, a date that cannot be parsed ends in Error and leaves the
    // record unstored.
    QTest::newRow("date unreadable") << date("the second of May", "02/05/2024")
                                     << QStringList{"GeneratingOtp", "Error"} << false;
    // The issued half must have exactly 4 characters to be woven with the 4 local ones; this row
    // and the next try one below and one above.
    QTest::newRow("issued half of 3 characters")
        << R"({"otpIssuedHalf":"AB1"})" << QStringList{"GeneratingOtp", "Error"} << false;
    QTest::newRow("issued half of 5 characters")
        << R"({"otpIssuedHalf":"AB12C"})" << QStringList{"GeneratingOtp", "Error"} << false;
    // Numbers sent as strings are rejected, not converted.
    QTest::newRow("expiry values as text")
        << R"({"otpExpiryAsText":true})" << QStringList{"GeneratingOtp", "Error"} << false;
    QTest::newRow("inner StatusCode 503, record signature valid")
        << R"({"refuse":{"statusCode":503,"body":"Closed for maintenance"}})"
        << QStringList{"GeneratingOtp", "GenerateOtpFailed:503:Closed for maintenance"} << false;
    QTest::newRow("record signature not valid")
        << R"({"breakSignature":true})"
        << QStringList{"GeneratingOtp", "GenerateOtpFailed:405:" + kNotReachable} << false;
    QTest::newRow("HTTP 201") << R"({"httpStatus":201})"
                              << QStringList{"GeneratingOtp",
                                             "GenerateOtpFailed:400:" + kNotReachable}
                              << false;
    // The one row with two states after GeneratingOtp: the failure with its message, then Error.
    QTest::newRow("HTTP 401") << R"({"httpStatus":401})"
                              << QStringList{"GeneratingOtp", "GenerateOtpFailed:401:Token Expired",
                                             "Error"}
                              << false;
    QTest::newRow("HTTP 500") << R"({"httpStatus":500})" << QStringList{"GeneratingOtp", "Error"}
                              << false;
    QTest::newRow("answer not an envelope")
        << R"({"garbleAnswer":true})" << QStringList{"GeneratingOtp", "Error"} << false;
    QTest::newRow("answer does not decrypt")
        << R"({"corruptAnswer":true})" << QStringList{"GeneratingOtp", "Error"} << false;
  }

  void outcomes() {
    QFETCH(QString, controls);
    QFETCH(QStringList, expected);
    QFETCH(bool, storedAgain);
    bank_->client().controls(nlohmann::json::parse(controls.toStdString()));
    // Taken before generateOtp, since storing the record makes this file grow.
    const auto sizeBefore = fs::file_size(dataFile());
    HomeCubit cubit;
    StateLog log(cubit);
    cubit.generateOtp(QString::fromStdString(authCode_));
    QVERIFY(log.waitDone());
    QTest::qWait(50);  // nothing may follow the final state
    QCOMPARE(log.states, expected);
    QCOMPARE(fs::file_size(dataFile()) > sizeBefore, storedAgain);
    if (expected.last().startsWith("GeneratedOtp")) QCOMPARE(log.password.size(), 8);
  }

  void theRequestCarriesTheBearerAndTheRecordsFields() {
    HomeCubit cubit;
    StateLog log(cubit);
    cubit.generateOtp(QString::fromStdString(authCode_));
    QVERIFY(log.waitDone());
    nlohmann::ordered_json sent;
    checkOnlyOtpRequest(bank_->client(), authCode_, sent);
    // A failed check inside the helper returns only from the helper. Without this line the test
    // would go on to read fields from a possibly empty document.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(sent["SerialNumber"].get<std::string>(), token_.serial);
    QCOMPARE(sent["ActivationCode"].get<std::string>(), token_.activationCode);
  }

  void theWovenPasswordIsAcceptedByInternetBanking() {
    // Fixes the issued half, so its four places in the password are known beforehand.
    bank_->client().controls({{"otpIssuedHalf", "K7Q2"}});
    HomeCubit cubit;
    StateLog log(cubit);
    cubit.generateOtp(QString::fromStdString(authCode_));
    QVERIFY(log.waitDone());
    QCOMPARE(log.states.last(), QStringLiteral("GeneratedOtp:1:30"));
    // L1 S1 L2 S2 L3 S3 L4 S4, with the local half the generator made for the time it sent.
    auto sent = nlohmann::json::parse(
        bank_->client().get("/devbank/requests").json()[0]["plaintext"].get<std::string>());
    // Uses the time the request carried, not the current clock, so the result cannot differ
    // because a time step has passed since.
    const std::string local =
        TOTPServices::generateFrom(bank_->client().secrets(),
                                   std::stoll(sent["MilliSecondSinceEpoch"].get<std::string>()), 4)
            .oTP;
    // With a local half of 1234, K7Q2 gives 1K273Q42.
    const std::string expected{local[0], 'K', local[1], '7', local[2], 'Q', local[3], '2'};
    QCOMPARE(log.password.toStdString(), expected);
    auto check =
        bank_->client().postJson("/ib/check", {{"serial", token_.serial}, {"otp", expected}});
    QVERIFY(check.json().at("valid").get<bool>());
  }

  void aSecondCallWhileGeneratingEmitsNothing() {
    HomeCubit cubit;
    StateLog log(cubit);
    cubit.generateOtp(QString::fromStdString(authCode_));
    // Called before control returns to the event loop, while the first call is still under way;
    // one GeneratingOtp and one request show that it was ignored.
    cubit.generateOtp(QString::fromStdString(authCode_));
    QVERIFY(log.waitDone());
    QTest::qWait(100);
    QCOMPARE(log.states, (QStringList{"GeneratingOtp", "GeneratedOtp:1:30"}));
    QCOMPARE(bank_->client().get("/devbank/requests").json().size(), size_t(1));
  }

  void aRecordWithoutItsSerialNumberEndsInErrorWithoutARequest() {
    User& stored = locator().get<DatabaseService>().getData();
    // A copy, not a reference, so it keeps the serial number when the broken record is stored.
    const User saved = stored;
    User broken = saved;
    broken.serialNumber.reset();
    locator().get<DatabaseService>().updateData(broken);
    HomeCubit cubit;
    StateLog log(cubit);
    cubit.generateOtp(QString::fromStdString(authCode_));
    QVERIFY(log.waitDone());
    // Put back before the comparisons, because a failing QCOMPARE leaves the function at once and
    // later tests use the same record.
    locator().get<DatabaseService>().updateData(saved);
    QCOMPARE(log.states, (QStringList{"GeneratingOtp", "Error"}));
    QCOMPARE(bank_->client().get("/devbank/requests").json().size(), size_t(0));
  }

  void cleanupTestCase() {
    // The services keep their store in the bank's folder, so they are released before the bank.
    locator().reset();
    bank_.reset();
  }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::HomeCubitTest)
#include "home_cubit_test.moc"
