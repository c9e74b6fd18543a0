// The state holders of activation and PIN setup against the development bank: every outcome of
// the exchange as one table each, what a refused attempt leaves behind, the request each sends,
// and the weak-PIN rule over all six-digit PINs.

#include <QtTest>

#include <fstream>

#include "base/date_time.h"
#include "client/activation/activate/activate_cubit.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "enrolment_test_support.h"
#include "net_test_support.h"
#include "protocol/services/totp_services.h"
#include "transport/http_client.h"
#include "transport/service_exchange.h"

using namespace quelmor;

// Lets a JSON value be a column of the test tables, so addColumn and QFETCH can carry the bank's
// controls for each row.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// Turns a state into text so that a whole run can be compared as one list of strings. A failure
// also carries its message after a colon, so the tables check the wording too. Every state type
// needs a branch here, because the lambda has no value to return for a type without one.
QString nameOf(const activate::ActivateState& state) {
  return std::visit(
      [](const auto& s) -> QString {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, activate::ActivateInitial>) return "ActivateInitial";
        if constexpr (std::is_same_v<S, activate::GeneratedSerialNumber>)
          return "GeneratedSerialNumber";
        if constexpr (std::is_same_v<S, activate::SerialNumberFailed>) return "SerialNumberFailed";
        if constexpr (std::is_same_v<S, activate::ValidActivationCode>)
          return "ValidActivationCode";
        if constexpr (std::is_same_v<S, activate::InValidActivationCode>)
          return "InValidActivationCode";
        if constexpr (std::is_same_v<S, activate::Activating>) return "Activating";
        if constexpr (std::is_same_v<S, activate::ActivationSucced>) return "ActivationSucced";
        if constexpr (std::is_same_v<S, activate::ActivationFailed>) {
          return "ActivationFailed:" + QString::fromStdString(s.message);
        }
        if constexpr (std::is_same_v<S, activate::Error>) return "Error";
      },
      state);
}

// The counterpart for PIN setup. Sharing the name nameOf lets StateLog pick the right overload
// from the state type its holder emits.
QString nameOf(const setpin::SetPinState& state) {
  return std::visit(
      [](const auto& s) -> QString {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, setpin::SetPinInitial>) return "SetPinInitial";
        if constexpr (std::is_same_v<S, setpin::InValidNewPin>) return "InValidNewPin";
        if constexpr (std::is_same_v<S, setpin::IsWeakPin>) return "IsWeakPin";
        if constexpr (std::is_same_v<S, setpin::ValidNewPin>) return "ValidNewPin";
        if constexpr (std::is_same_v<S, setpin::ValidConfirmingPin>) return "ValidConfirmingPin";
        if constexpr (std::is_same_v<S, setpin::InValidConfirmingPin>)
          return "InValidConfirmingPin";
        if constexpr (std::is_same_v<S, setpin::SettingPin>) return "SettingPin";
        if constexpr (std::is_same_v<S, setpin::SetPinCompleted>) return "SetPinCompleted";
        if constexpr (std::is_same_v<S, setpin::SetPinFailed>) {
          return "SetPinFailed:" + QString::fromStdString(s.message);
        }
        if constexpr (std::is_same_v<S, setpin::Error>) return "Error";
      },
      state);
}

// Collects the names of the states a holder emits.
template <class Cubit>
class StateLog {
 public:
  // States emitted before the log is built are not recorded, so a test builds it before the call
  // it watches. The lambda captures this, so the log must stay where it was built.
  explicit StateLog(Cubit& cubit) {
    QObject::connect(&cubit, &Cubit::stateChanged, &context_,
                     [this](const auto& s) { names << nameOf(s); });
  }
  QStringList names;

 private:
  // Receiver of the connection: when the log is destroyed, this object goes with it and Qt drops
  // the connection, so a holder that outlives the log no longer calls into it.
  QObject context_;
};

// Looks at the last name only: a run is busy while nothing has followed its Activating or
// SettingPin. An empty list is not busy, so the callers test for emptiness as well.
bool isBusy(const QStringList& names, const QString& busy) {
  return !names.isEmpty() && names.back() == busy;
}

// A file that cannot be opened gives an empty string, which the JSON parser then rejects with an
// exception, so a missing vector file fails the test.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const QString kNotReachable = QString::fromUtf8(kServerNotReachable);

}  // namespace

// One bank serves the whole run, while its process set-up and tear-down surround each test and
// each table row. The helpers below drive a holder through the event loop until it settles and
// return what it emitted, so most tests reduce to comparing a list of state names and then the
// stored record.
class EnrolmentCubitsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::EnrolmentBank> bank_;

  // A serial number made by a fresh holder, and the holder.
  std::unique_ptr<activate::ActivateCubit> holderWithSerial() {
    auto cubit = std::make_unique<activate::ActivateCubit>(test::describedBy(test::fixedDevice()));
    StateLog log(*cubit);
    cubit->generateSerial();
    // Gives nullptr when no serial number arrives within five seconds; callers check the pointer
    // with QVERIFY before using it.
    if (!QTest::qWaitFor([&] { return cubit->hasSerial(); }, 5000)) return nullptr;
    return cubit;
  }

  // Runs activate() to its end and returns the states it emitted.
  static QStringList activateAndWait(activate::ActivateCubit& cubit, const QString& code) {
    // The log is connected before activate() so that the first state, Activating, is caught. The
    // wait ends once some other state has followed it, and returns two names for a normal run.
    StateLog log(cubit);
    cubit.activate(code);
    if (!QTest::qWaitFor([&] { return !log.names.isEmpty() && !isBusy(log.names, "Activating"); },
                         30000)) {
      // Added to the list so that the caller's comparison fails and shows how far the run got, for
      // example Activating, timed out.
      log.names << "timed out";
    }
    return log.names;
  }

  // Works as activateAndWait does, with SettingPin as the state that means the exchange is still
  // running.
  static QStringList setPinAndWait(setpin::SetPinCubit& cubit, const QString& pin) {
    StateLog log(cubit);
    cubit.setpin(pin);
    if (!QTest::qWaitFor([&] { return !log.names.isEmpty() && !isBusy(log.names, "SettingPin"); },
                         30000)) {
      log.names << "timed out";
    }
    return log.names;
  }

 private slots:
  // Qt Test calls this once before all tests and init() before each one, so the bank outlives the
  // tests while the process state is prepared anew.
  void initTestCase() { bank_ = std::make_unique<test::EnrolmentBank>(); }
  void init() { bank_->prepareProcess(); }
  void cleanup() { bank_->endProcess(); }
  void cleanupTestCase() { bank_.reset(); }

  void serialNumberIsMadeAsynchronouslyWithItsInstant() {
    activate::ActivateCubit cubit(test::describedBy(test::fixedDevice()));
    StateLog log(cubit);
    cubit.generateSerial();
    QVERIFY(log.names.isEmpty());  // it arrives from the event loop
    // Runs the event loop until the first state is in, which is what lets the serial number be
    // delivered.
    QTRY_COMPARE(log.names.size(), 1);
    const auto& serial = *cubit.serial();
    QVERIFY(log.names[0] == "GeneratedSerialNumber");
    QCOMPARE(std::get<activate::GeneratedSerialNumber>(cubit.state()).serial, serial.code);
    QCOMPARE(serial.code.size(), std::size_t(10));
    QVERIFY(!serial.generated.isUtc);
    // The instant is kept twice, as local date fields and as milliseconds; both must name the same
    // moment, because the request sends both.
    QCOMPARE(serial.generated.unixMillis(), serial.milliSecondSinceEpoch);
    // The same code as the generator gives for that instant with the deployed secrets.
    const SharedSecrets secrets = SharedSecrets::load();
    // Recomputes the ten-digit code from the secrets and the recorded instant, which shows that
    // the code can be derived again from the timestamp alone.
    QCOMPARE(TOTPServices::generateFrom(secrets, serial.milliSecondSinceEpoch, 10).oTP,
             serial.code);
  }

  void activationCodeLengthDecidesValidity_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::newRow("10") << "0123456789"
                        << "ValidActivationCode";
    QTest::newRow("9") << "012345678"
                       << "InValidActivationCode";
    QTest::newRow("11") << "01234567890"
                        << "InValidActivationCode";
    QTest::newRow("empty") << ""
                           << "InValidActivationCode";
  }
  void activationCodeLengthDecidesValidity() {
    QFETCH(QString, code);
    QFETCH(QString, state);
    activate::ActivateCubit cubit(test::describedBy(test::fixedDevice()));
    StateLog log(cubit);
    // Only the length differs between the rows: ten digits pass, nine, eleven and none do not. The
    // bank is not asked.
    cubit.validateInput(code);
    QCOMPARE(log.names, QStringList{state});
  }

  // Every outcome of the Activate exchange; on any failure the record stays as it was.
  void activateOutcomes_data() {
    // A row's controls make the bank misbehave, rightCode decides whether the registered code is
    // sent, and bankUp false leaves no server to reach.
    QTest::addColumn<nlohmann::json>("controls");
    QTest::addColumn<bool>("rightCode");
    QTest::addColumn<bool>("bankUp");
    QTest::addColumn<QString>("outcome");
    const auto none = nlohmann::json::object();
    QTest::newRow("accepted") << none << true << true << "ActivationSucced";
    QTest::newRow("refused code") << none << false << true
                                  << "ActivationFailed:Invalid activation code";
    QTest::newRow("broken signature") << nlohmann::json{{"breakSignature", true}} << true << true
                                      << "ActivationFailed:" + kNotReachable;
    // Success needs exactly 200: a 201 is reported like a broken signature, as a failure with the
    // not-reachable text, while a 500 ends in the plain Error state.
    QTest::newRow("HTTP 201") << nlohmann::json{{"httpStatus", 201}} << true << true
                              << "ActivationFailed:" + kNotReachable;
    QTest::newRow("HTTP 500") << nlohmann::json{{"httpStatus", 500}} << true << true << "Error";
    QTest::newRow("undecryptable")
        << nlohmann::json{{"corruptAnswer", true}} << true << true << "Error";
    QTest::newRow("no server") << none << true << false << "Error";
  }
  void activateOutcomes() {
    QFETCH(nlohmann::json, controls);
    QFETCH(bool, rightCode);
    QFETCH(bool, bankUp);
    QFETCH(QString, outcome);
    auto cubit = holderWithSerial();
    QVERIFY(cubit);
    // Registering gives the bank the serial number and returns the code that belongs to it. For a
    // refused code nothing is registered, and ten zeros are sent instead.
    const std::string code =
        rightCode ? bank_->client().registerSerial(cubit->serial()->code) : "0000000000";
    // Set after the registration above, so that the fault applies to the Activate exchange and not
    // to the preparation.
    if (!controls.empty()) bank_->client().controls(controls);
    if (!bankUp) bank_->pointAtNothing();
    // Taken just before the attempt, so that a failure can be checked against the entire record
    // rather than single fields.
    const User before = locator().get<DatabaseService>().getData();

    QCOMPARE(activateAndWait(*cubit, QString::fromStdString(code)),
             (QStringList{"Activating", outcome}));

    const User after = locator().get<DatabaseService>().getData();
    if (outcome == "ActivationSucced") {
      QCOMPARE(after.serialNumber, cubit->serial()->code);
      QCOMPARE(after.activationCode, code);
      QVERIFY(after.appState == AppState::inActive);
      QCOMPARE(after.brand, test::kTestDevice.brand);
      QCOMPARE(after.model, test::kTestDevice.model);
    } else {
      QVERIFY(after == before);
    }
  }

  // The Activate request: its fields in order, the local "Date" of the serial number's instant,
  // and a retry after a refusal sends the same serial number, "Date" and timestamp.
  void refusedActivationRetriesWithTheSameSerialNumber() {
    auto cubit = holderWithSerial();
    QVERIFY(cubit);
    const std::string code = bank_->client().registerSerial(cubit->serial()->code);
    // The same holder makes both attempts. The refusal must leave its serial number in place, or
    // the code registered for it would not fit the second attempt.
    QCOMPARE(activateAndWait(*cubit, "9999999999"),
             (QStringList{"Activating", "ActivationFailed:Invalid activation code"}));
    QCOMPARE(activateAndWait(*cubit, QString::fromStdString(code)),
             (QStringList{"Activating", "ActivationSucced"}));

    const auto sent = bank_->requests("ManageToken/Activate");
    QCOMPARE(sent.size(), std::size_t(2));
    QStringList keys;
    for (const auto& [key, value] : sent[1].items()) keys << QString::fromStdString(key);
    // Compared as a list, so a field that is added, dropped or moved fails the test.
    QCOMPARE(keys, (QStringList{"SerialNumber", "ActivationCode", "Brand", "Model", "Date",
                                "DeviceType", "MilliSecondSinceEpoch", "Hash"}));
    // ActivationCode and Hash are left out on purpose: the two attempts send different codes, so
    // these fields have no reason to match.
    for (const char* key : {"SerialNumber", "Date", "MilliSecondSinceEpoch", "Brand", "Model"}) {
      QCOMPARE(sent[0].at(key), sent[1].at(key));
    }
    QCOMPARE(sent[1].at("SerialNumber").get<std::string>(), cubit->serial()->code);
    QCOMPARE(sent[1].at("DeviceType").get<std::string>(), std::string("PC"));
    QCOMPARE(sent[1].at("Brand").get<std::string>(), test::kTestDevice.brand);
    // "Date" is the local time of the same instant as the UTC-based timestamp, without a zone.
    const std::string date = sent[1].at("Date").get<std::string>();
    QVERIFY2(date.find('T') == std::string::npos && date.find('Z') == std::string::npos,
             date.c_str());
    auto parsed = DateTime::parseIso8601(date);
    QVERIFY(parsed && !parsed->isUtc);
    // The text has no zone, so it is read as local time and turned back into an instant. It must
    // match to the millisecond, which means the date text has to carry its fraction of a second.
    QCOMPARE(std::to_string(parsed->unixMillis()),
             sent[1].at("MilliSecondSinceEpoch").get<std::string>());
    QCOMPARE(date, cubit->serial()->generated.toFieldText());
  }

  void secondActivateWhileOneRunsIsIgnored() {
    auto cubit = holderWithSerial();
    QVERIFY(cubit);
    const std::string code = bank_->client().registerSerial(cubit->serial()->code);
    // The delayed answer keeps the first exchange open, so the second call surely falls while the
    // first is running.
    bank_->client().controls({{"answerDelayMs", 300}});
    StateLog log(*cubit);
    cubit->activate(QString::fromStdString(code));
    cubit->activate(QString::fromStdString(code));
    QTRY_VERIFY_WITH_TIMEOUT(log.names.size() == 2, 30000);
    QCOMPARE(log.names, (QStringList{"Activating", "ActivationSucced"}));
    // The state list alone would not show a second request that was sent and then ignored; the
    // bank's own record does.
    QCOMPARE(bank_->requests("ManageToken/Activate").size(), std::size_t(1));
  }

  void activateBeforeAnySerialNumberDoesNothing() {
    activate::ActivateCubit cubit(test::describedBy(test::fixedDevice()));
    StateLog log(cubit);
    cubit.activate("0123456789");
    // Gives a state that would come late from the event loop a chance to show up before the list
    // is checked for being empty.
    QTest::qWait(50);
    QVERIFY(log.names.isEmpty());
    QVERIFY(std::holds_alternative<activate::ActivateInitial>(cubit.state()));
  }

  // A device reader that fails ends in Error rather than a stuck Activating.
  void failingPreparationEndsInError() {
    struct Broken : platform::DeviceInfoProvider {
      // Thrown when the device is read, which happens during activate(): the serial number below
      // is still made without trouble.
      platform::DeviceDescription read() const override { throw std::runtime_error("no device"); }
    };
    activate::ActivateCubit cubit(test::describedBy(std::make_shared<Broken>()));
    cubit.generateSerial();
    QTRY_VERIFY(cubit.hasSerial());
    QCOMPARE(activateAndWait(cubit, "0123456789"), (QStringList{"Activating", "Error"}));
    // And a broken secrets asset likewise.
    activate::ActivateCubit other(test::describedBy(test::fixedDevice()));
    // The serial number is derived from the secrets, so it is made while they are still readable;
    // only the activation then meets the broken file.
    other.generateSerial();
    QTRY_VERIFY(other.hasSerial());
    std::filesystem::path root = bank_->assetRoot().parent_path() / "no-secrets";
    std::filesystem::create_directories(root / "assets");
    std::ofstream(root / "assets" / "info.txt") << "too---short";
    AssetLoader::instance().setRoot(root);
    // Without this the loader could go on using the secrets it has already read, and the broken
    // file would never be noticed.
    AssetLoader::instance().clearCache();
    QCOMPARE(activateAndWait(other, "0123456789"), (QStringList{"Activating", "Error"}));
    // The loader is shared by the whole process, so the working root and an empty cache are put
    // back after the broken one.
    AssetLoader::instance().setRoot(bank_->assetRoot());
    AssetLoader::instance().clearCache();
  }

  // ---- PIN setup ----

  void weakPinRuleOverAllSixDigitPins() {
    int weak = 0;
    QStringList found;
    for (int n = 0; n < 1000000; ++n) {
      // Pads with zeros to six digits, so 7 becomes 000007 and PINs that begin with zero are
      // covered too.
      const QString pin = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
      if (setpin::SetPinCubit::_isWeakPin(pin)) {
        ++weak;
        found << pin;
      }
    }
    // The count is checked first, then the PINs themselves, so a rule that refuses twenty others
    // is caught as well.
    QCOMPARE(weak, 20);
    const auto vectors = nlohmann::json::parse(readFile(QUELMOR_TEST_DATA "/vectors/weakpin.json"));
    QStringList expected;
    for (const auto& pin : vectors.at("weak"))
      expected << QString::fromStdString(pin.get<std::string>());
    // Both lists are sorted, so the order in the vector file does not matter.
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
    for (const auto& pin : vectors.at("not_weak")) {
      QVERIFY2(!setpin::SetPinCubit::_isWeakPin(QString::fromStdString(pin.get<std::string>())),
               pin.get<std::string>().c_str());
    }
  }

  void pinValidationsEmitTheirStates() {
    const auto vectors = nlohmann::json::parse(readFile(QUELMOR_TEST_DATA "/vectors/weakpin.json"));
    for (const char* operation : {"validate_new_pin", "validate_confirming_pin"}) {
      for (const auto& row : vectors.at(operation)) {
        // A fresh holder for each row keeps the result of one validation from affecting the next.
        setpin::SetPinCubit cubit;
        StateLog log(cubit);
        const QString confirmation =
            QString::fromStdString(row.at("confirmation").get<std::string>());
        const QString newPin = QString::fromStdString(row.at("newPin").get<std::string>());
        if (std::string(operation) == "validate_new_pin") {
          // Both validations take the confirmation first and the new PIN second; swapping the two
          // strings would still compile.
          cubit.validateNewPin(confirmation, newPin);
        } else {
          cubit.validateConfirmingPin(confirmation, newPin);
        }
        QStringList expected;
        // A row may expect several states or none, so the complete list is compared and not just
        // the last state.
        for (const auto& s : row.at("states"))
          expected << QString::fromStdString(s.get<std::string>());
        QVERIFY2(log.names == expected,
                 qPrintable(QString("%1(%2, %3): %4")
                                .arg(operation, confirmation, newPin, log.names.join(","))));
      }
    }
  }

  // Every outcome of the SetPin exchange; on any failure the record stays inActive.
  void setPinOutcomes_data() {
    QTest::addColumn<nlohmann::json>("controls");
    // False means that the stored record names a token the bank has not activated.
    QTest::addColumn<bool>("activated");
    QTest::addColumn<bool>("bankUp");
    QTest::addColumn<QString>("outcome");
    const auto none = nlohmann::json::object();
    QTest::newRow("accepted") << none << true << true << "SetPinCompleted";
    QTest::newRow("refused: not activated")
        << none << false << true << "SetPinFailed:This token is not activated";
    QTest::newRow("broken signature") << nlohmann::json{{"breakSignature", true}} << true << true
                                      << "SetPinFailed:" + kNotReachable;
    QTest::newRow("HTTP 201") << nlohmann::json{{"httpStatus", 201}} << true << true
                              << "SetPinFailed:" + kNotReachable;
    QTest::newRow("HTTP 500") << nlohmann::json{{"httpStatus", 500}} << true << true << "Error";
    QTest::newRow("no server") << none << true << false << "Error";
  }
  void setPinOutcomes() {
    QFETCH(nlohmann::json, controls);
    QFETCH(bool, activated);
    QFETCH(bool, bankUp);
    QFETCH(QString, outcome);
    if (activated) {
      auto activator = holderWithSerial();
      QVERIFY(activator);
      // The activated rows go through a real activation first, so the record and the bank agree on
      // the serial number and code before the PIN is sent.
      const std::string code = bank_->client().registerSerial(activator->serial()->code);
      QCOMPARE(activateAndWait(*activator, QString::fromStdString(code)),
               (QStringList{"Activating", "ActivationSucced"}));
    } else {
      // Made-up numbers fill the record so that the request can be built and reaches the bank,
      // which then refuses it. With no serial number the run would end in Error instead, as the
      // last test shows.
      User unknown = locator().get<DatabaseService>().getData();
      unknown.serialNumber = "0123456789";
      unknown.activationCode = "1111111111";
      locator().get<DatabaseService>().updateData(unknown);
    }
    // The faults start only now; set earlier, they would hit the activation above, which has to
    // succeed.
    if (!controls.empty()) bank_->client().controls(controls);
    if (!bankUp) bank_->pointAtNothing();
    const User before = locator().get<DatabaseService>().getData();

    setpin::SetPinCubit cubit;
    QCOMPARE(setPinAndWait(cubit, "258036"), (QStringList{"SettingPin", outcome}));

    // Starts from the record as it was, so a success may change appState and nothing else, and a
    // failure nothing at all.
    User expected = before;
    if (outcome == "SetPinCompleted") {
      expected.appState = AppState::active;
      const auto sent = bank_->requests("ManageToken/SetPin");
      QCOMPARE(sent.size(), std::size_t(1));
      QStringList keys;
      for (const auto& [key, value] : sent[0].items()) keys << QString::fromStdString(key);
      QCOMPARE(keys, (QStringList{"SerialNumber", "Password", "ActivationCode", "Hash"}));
      QCOMPARE(sent[0].at("Password").get<std::string>(), std::string("258036"));
      QCOMPARE(sent[0].at("SerialNumber").get<std::string>(), *before.serialNumber);
    }
    QVERIFY(locator().get<DatabaseService>().getData() == expected);
  }

  // PIN setup goes only to the bank whose certificate the program pins: another bank whose
  // certificate chains to a CA the system trusts never sees the PIN (before: the plain client
  // trusted it, and it answered).
  void setPinGoesOnlyToThePinnedBank() {
    auto activator = holderWithSerial();
    QVERIFY(activator);
    // Activation runs against the usual bank, so the record is complete and the PIN request fails
    // later only because of the server it meets.
    const std::string code = bank_->client().registerSerial(activator->serial()->code);
    QCOMPARE(activateAndWait(*activator, QString::fromStdString(code)),
             (QStringList{"Activating", "ActivationSucced"}));
    // Another bank with the same shared secrets (so that it could read the request), whose CA
    // the system trusts.
    test::RunningBank other(test::BankSetup{.trustCa = true, .startNow = false});
    std::filesystem::create_directories(other.dataDir() / "assets" / "assets");
    std::filesystem::copy_file(bank_->assetRoot() / "assets" / "info.txt",
                               other.dataDir() / "assets" / "assets" / "info.txt");
    // Started only after info.txt is in its data folder, since the bank was created with startNow
    // false for that purpose.
    other.start();
    // The system trusts the other bank: a plain client reaches it.
    auto plain = test::postAndWait(
        *HttpClient::createPlain(), QUrl(QString::fromStdString(other.baseUrl() + "ssp/register")),
        R"({"serial":"0123456789"})", {{"Content-Type", "application/json"}});
    QVERIFY(plain);
    // This is the control for the test: it proves the other bank is running and its certificate
    // accepted, so the later Error cannot come from a server that is down.
    QVERIFY2(plain->ok(), qPrintable(plain->error));
    bank_->pointAt(other.baseUrl());
    const User before = locator().get<DatabaseService>().getData();

    setpin::SetPinCubit cubit;
    // Refused in the handshake: the error state (before: the other bank read the PIN and
    // answered "This token is not activated").
    QCOMPARE(setPinAndWait(cubit, "258036"), (QStringList{"SettingPin", "Error"}));
    // The plain register call above may be listed here as well, so the check looks for SetPin in
    // the path instead of expecting an empty list.
    for (const auto& entry : other.client().get("/devbank/requests").json()) {
      QVERIFY2(entry.at("path").get<std::string>().find("SetPin") == std::string::npos,
               entry.dump().c_str());
    }
    // The refused handshake must not count as a PIN that was set: the record still equals the one
    // taken before the attempt.
    QVERIFY(locator().get<DatabaseService>().getData() == before);
  }

  void setPinWithoutAnActivationEndsInError() {
    setpin::SetPinCubit cubit;  // the seed record holds no serial number
    User seed = locator().get<DatabaseService>().getData();
    // Removes the serial number explicitly, so the test does not depend on what the prepared
    // record contains.
    seed.serialNumber.reset();
    locator().get<DatabaseService>().updateData(seed);
    QCOMPARE(setPinAndWait(cubit, "258036"), (QStringList{"SettingPin", "Error"}));
  }
};

QTEST_MAIN(EnrolmentCubitsTest)
#include "enrolment_cubits_test.moc"
