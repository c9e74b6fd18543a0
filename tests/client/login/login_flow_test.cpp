// Sign-in against the development bank: the LoginCubit's outcomes as one table, the request it
// sends, reactivation with the record store, the login screen's refusal and the reactivation
// question, and one full run through the real router from an enrolled store to the home route.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <fstream>
#include <map>
#include <memory>

#include "application/app.h"
#include "bank_client.h"
#include "base/date_time.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/landing/landing_screen.h"
#include "client/login/login_screen.h"
#include "client/login/side_menu.h"
#include "client/route_screens.h"
#include "memory_key_store.h"
#include "net_test_support.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/totp_services.h"
#include "reusables/error_dialog.h"
#include "reusables/media_size.h"
#include "reusables/question_dialog.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "router_window.h"
#include "running_bank.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "temp_folder.h"

namespace quelmor::test {

using namespace quelmor::login;

namespace {

constexpr const char* kPin = "470815";

struct Enrolment {
  std::string serial;
  std::string activationCode;
};

// Records the states of a cubit as "Name" or "Name:message".
QStringList* recordStates(LoginCubit* cubit) {
  auto* states = new QStringList;
  QObject::connect(cubit, &LoginCubit::stateChanged, cubit, [states](const LoginState& s) {
    QString text = stateName(s);
    if (auto* failed = std::get_if<LogInFailed>(&s)) text += ":" + failed->message;
    if (auto* failed = std::get_if<ReactivateFailed>(&s)) text += ":" + failed->message;
    *states << text;
  });
  QObject::connect(cubit, &QObject::destroyed, [states] { delete states; });
  return states;
}

}  // namespace

class LoginFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  // The record store of the current case.
  std::unique_ptr<TempFolder> documents_;
  std::shared_ptr<MemoryKeyStore> keys_;
  std::unique_ptr<QWidget> window_;
  QStackedWidget* outlet_ = nullptr;

  // A serial number registered, activated and given a PIN at the bank.
  Enrolment enrolAtBank() {
    const DateTime at = DateTime::nowLocal();
    const Otpmodel serial = TOTPServices().generate(at, 10);
    Enrolment e{serial.oTP, bank_->client().registerSerial(serial.oTP)};
    auto activated = bank_->client().call(
        "/api/ManageToken/Activate",
        {{"SerialNumber", e.serial},
         {"ActivationCode", e.activationCode},
         {"Brand", "Windows 11 Pro"},
         {"Model", "PC-01.example.local"},
         {"Date", at.toFieldText()},
         {"DeviceType", "PC"},
         {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}});
    if (!activated.record || activated.record->statusCode != 200)
      throw std::runtime_error("activation");
    auto pinSet = bank_->client().call(
        "/api/ManageToken/SetPin",
        {{"SerialNumber", e.serial}, {"Password", kPin}, {"ActivationCode", e.activationCode}});
    if (!pinSet.record || pinSet.record->statusCode != 200) throw std::runtime_error("PIN setup");
    return e;
  }

  // Registers the record store of this case in the registry (opened on first use), and what the
  // exchange takes from there.
  void registerStore() {
    locator().registerLazySingleton<DatabaseService>([this] {
      auto db = std::make_unique<DatabaseService>(documents_->path(), keys_);
      db->opendb();
      return db;
    });
    registerExchangeServices();
  }

  // An enrolled store: the bank knows the token and the record says active.
  Enrolment enrolledStore() {
    Enrolment e = enrolAtBank();
    locator().get<DatabaseService>().updateData(User{e.serial, e.activationCode, AppState::active,
                                                     "Windows 11 Pro", "PC-01.example.local"});
    return e;
  }

  // The program's window with the root view; the entry screen shows what the store says.
  QWidget* showRootView() {
    window_ = std::make_unique<QWidget>();
    window_->setFixedSize(kWindowWidth, kWindowHeight);
    setContentAreaWindow(window_.get());
    auto* root = new MyApp(window_.get());
    root->resize(kWindowWidth, kWindowHeight);
    outlet_ = root->outlet();
    window_->show();
    auto* entry = qobject_cast<EntryPointScreen*>(locator().get<AppRouter>().currentScreen());
    if (!entry || !QTest::qWaitFor([entry] { return !entry->isReading(); }, 5000)) return nullptr;
    return entry->shownScreen();
  }

  void loadEnv() {
    DotEnv::resetForTesting();
    AppEnviroment::resetForTesting();
    DotEnv::load();
    AppEnviroment::setUpEnv();
  }

  bool waitForState(const QStringList& states, int count) {
    return QTest::qWaitFor([&] { return states.size() >= count; }, kNetworkTimeoutMs);
  }

  // The bank's answer to an OTP request for the enrolment with a login's auth code.
  ServiceReply otpAtBank(const Enrolment& e, const std::string& authCode) const {
    const Otpmodel local = TOTPServices().generate(DateTime::nowLocal(), 4);
    return bank_->client().call(
        "/api/ManageTokenOTP/GenerateOtp",
        {{"SerialNumber", e.serial},
         {"ActivationCode", e.activationCode},
         {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}},
        "Bearer " + authCode);
  }

  nlohmann::json loggedRequests() { return bank_->client().get("/devbank/requests").json(); }

 private slots:
  void initTestCase() { bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true}); }

  void init() {
    bank_->resetControls();
    locator().reset();
    AssetLoader::instance().clearCache();
    loadEnv();
    documents_ = std::make_unique<TempFolder>();
    keys_ = std::make_shared<MemoryKeyStore>();
    registerStore();
    registerRoutedAppRouter();
  }

  void cleanup() {
    window_.reset();
    QTest::qWait(0);
    locator().reset();
    documents_.reset();
  }

  void cleanupTestCase() { bank_.reset(); }

  // Every outcome of the Login request, the update demand included.
  void loginOutcomes_data() {
    QTest::addColumn<QByteArray>("controls");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("stack");
    const QString unreachable =
        QStringLiteral("LogInFailed:Server Not reachable please try again later");
    const QStringList entry{"EntryPointRoute"};
    QTest::newRow("accepted") << QByteArray("{}") << kPin << false
                              << QStringList{"LogInProgress", "LogInSucced"} << entry;
    QTest::newRow("wrong PIN") << QByteArray("{}") << "000000" << false
                               << QStringList{"LogInProgress", "LogInFailed:Invalid PIN"} << entry;
    // The bank's lock-out answer, given here by its refusal control.
    QTest::newRow("locked token")
        << QByteArray(R"({"refuse": {"statusCode": 423, "body": "This token is locked"}})") << kPin
        << false << QStringList{"LogInProgress", "LogInFailed:This token is locked"} << entry;
    QTest::newRow("wrong signature") << QByteArray(R"({"breakSignature": true})") << kPin << false
                                     << QStringList{"LogInProgress", unreachable} << entry;
    QTest::newRow("426, good signature")
        << QByteArray(R"({"forceUpdate": true})") << kPin << false << QStringList{"LogInProgress"}
        << QStringList{"AppUpdateRoute"};
    QTest::newRow("426, broken signature")
        << QByteArray(R"({"forceUpdate": true, "breakSignature": true})") << kPin << false
        << QStringList{"LogInProgress"} << QStringList{"AppUpdateRoute"};
    QTest::newRow("HTTP 201") << QByteArray(R"({"httpStatus": 201})") << kPin << false
                              << QStringList{"LogInProgress", unreachable} << entry;
    QTest::newRow("HTTP 500") << QByteArray(R"({"httpStatus": 500})") << kPin << false
                              << QStringList{"LogInProgress", "Error"} << entry;
    QTest::newRow("no server") << QByteArray("{}") << kPin << true
                               << QStringList{"LogInProgress", "Error"} << entry;
  }

  void loginOutcomes() {
    QFETCH(QByteArray, controls);
    QFETCH(QString, pin);
    QFETCH(bool, noServer);
    QFETCH(QStringList, states);
    QFETCH(QStringList, stack);
    const Enrolment e = enrolledStore();
    bank_->client().controls(nlohmann::json::parse(controls.toStdString()));
    std::unique_ptr<AssetRootScope> deadBank;
    if (noServer) {
      // The same assets with a base address where nothing listens.
      const auto dead = bank_->folder() / "dead-bank";
      std::filesystem::remove_all(dead);
      std::filesystem::copy(bank_->assetRoot(), dead, std::filesystem::copy_options::recursive);
      std::ofstream(dead / ".env") << "prod_base_url=https://127.0.0.1:1/\n";
      deadBank = std::make_unique<AssetRootScope>(dead);
      AssetLoader::instance().clearCache();
      loadEnv();
    }
    QVERIFY(showRootView());
    AppRouter& router = locator().get<AppRouter>();

    QObject owner;
    auto* cubit = new LoginCubit({}, &owner);
    QStringList* seen = recordStates(cubit);
    const User record = locator().get<DatabaseService>().getData();
    cubit->login(pin, record);
    cubit->login(pin, record);  // a second press while the first runs starts nothing
    const bool navigates = stack != QStringList{"EntryPointRoute"};
    QVERIFY(QTest::qWaitFor(
        [&] { return seen->size() >= 2 || router.stackNames() != QStringList{"EntryPointRoute"}; },
        kNetworkTimeoutMs));
    QTest::qWait(100);  // nothing more may follow
    QCOMPARE(*seen, states);
    QCOMPARE(router.stackNames(), stack);
    if (navigates) QVERIFY(std::get<AppUpdateRouteArgs>(router.topArgs()).isForceUpdate);

    if (states.last() == QLatin1String("LogInSucced")) {
      // The body is the bank's text as sent, and its auth code opens the OTP endpoint.
      const QString body = std::get<LogInSucced>(cubit->state()).body;
      const auto json = nlohmann::ordered_json::parse(body.toStdString());
      QCOMPARE(QString::fromStdString(json.dump()), body);
      QCOMPARE(json.at("updateAvailable").get<std::string>(), std::string("NO"));
      auto otp = otpAtBank(e, json.at("authCode").get<std::string>());
      QVERIFY(otp.record);
      QCOMPARE(otp.record->statusCode, 200);
    }
    if (noServer) {
      AssetLoader::instance().clearCache();
      deadBank.reset();
    }
  }

  // The bank's own lock-out: the fifth wrong PIN in a row locks the token, and then the right PIN
  // is refused with the bank's message too.
  void fiveWrongPinsLockTheToken() {
    enrolledStore();
    QObject owner;
    auto* cubit = new LoginCubit({}, &owner);
    QStringList* seen = recordStates(cubit);
    const User record = locator().get<DatabaseService>().getData();
    for (int attempt = 1; attempt <= 5; ++attempt) {
      cubit->login(QStringLiteral("000000"), record);
      QVERIFY(waitForState(*seen, 2 * attempt));
    }
    QCOMPARE(seen->at(1), QStringLiteral("LogInFailed:Invalid PIN"));
    QCOMPARE(seen->last(), QStringLiteral("LogInFailed:Token locked, contact your help desk"));
    cubit->login(kPin, record);
    QVERIFY(waitForState(*seen, 12));
    QCOMPARE(seen->last(), QStringLiteral("LogInFailed:Token locked, contact your help desk"));
  }

  // The fields the bank received, in order, with the version and the device type.
  void requestsCarryTheirFieldsInOrder() {
    const Enrolment e = enrolledStore();
    QObject owner;
    auto* cubit = new LoginCubit({}, &owner);
    QStringList* seen = recordStates(cubit);
    const User record = locator().get<DatabaseService>().getData();
    bank_->resetControls();                      // forgets the enrolment's requests
    cubit->login(QStringLiteral("12"), record);  // a PIN of any length is sent
    QVERIFY(waitForState(*seen, 2));
    cubit->reactivate(record);
    QVERIFY(waitForState(*seen, 4));

    std::vector<nlohmann::ordered_json> login, reactivate;
    for (const auto& entry : loggedRequests()) {
      auto fields = nlohmann::ordered_json::parse(entry.at("plaintext").get<std::string>());
      const std::string path = entry.at("path").get<std::string>();
      if (path.find("ManageToken/Login") != std::string::npos) login.push_back(fields);
      if (path.find("ManageToken/Reactivate") != std::string::npos) reactivate.push_back(fields);
    }
    QCOMPARE(login.size(), size_t(1));
    QCOMPARE(reactivate.size(), size_t(1));
    auto keys = [](const nlohmann::ordered_json& j) {
      QStringList out;
      for (const auto& item : j.items()) out << QString::fromStdString(item.key());
      return out;
    };
    QCOMPARE(keys(login[0]), (QStringList{"SerialNumber", "Password", "ActivationCode",
                                          "AppVersion", "DeviceType", "Hash"}));
    QCOMPARE(login[0].at("SerialNumber").get<std::string>(), e.serial);
    QCOMPARE(login[0].at("Password").get<std::string>(), std::string("12"));
    QCOMPARE(login[0].at("AppVersion").get<std::string>(), std::string("1.1.0"));
    QCOMPARE(login[0].at("DeviceType").get<std::string>(), std::string("Windows"));
    QCOMPARE(keys(reactivate[0]), (QStringList{"SerialNumber", "ActivationCode", "Hash"}));
    QCOMPARE(reactivate[0].at("ActivationCode").get<std::string>(), e.activationCode);
  }

  // Reactivation accepted: the record says inActive with everything else kept, and a restart
  // shows the landing screen.
  void reactivationAcceptedSetsTheRecordBack() {
    const Enrolment e = enrolledStore();
    QObject owner;
    auto* cubit = new LoginCubit({}, &owner);
    QStringList* seen = recordStates(cubit);
    cubit->reactivate(locator().get<DatabaseService>().getData());
    QVERIFY(waitForState(*seen, 2));
    QCOMPARE(*seen, (QStringList{"ReactivateInProgeress", "ReactivateSucced"}));
    const User expected{e.serial, e.activationCode, AppState::inActive, "Windows 11 Pro",
                        "PC-01.example.local"};
    QCOMPARE(locator().get<DatabaseService>().getData() == expected, true);

    // Restart: a new store on the same files, a new registry and root view.
    locator().get<DatabaseService>().close();
    locator().reset();
    registerStore();
    registerRoutedAppRouter();
    QVERIFY(locator().get<DatabaseService>().getData() == expected);
    QVERIFY(qobject_cast<LandingScreen*>(showRootView()));
    // The bank ended the enrolment: the old PIN no longer logs in.
    auto login =
        bank_->client().call("/api/ManageToken/Login", {{"SerialNumber", e.serial},
                                                        {"Password", kPin},
                                                        {"ActivationCode", e.activationCode},
                                                        {"AppVersion", "1.1.0"},
                                                        {"DeviceType", "Windows"}});
    QVERIFY(login.record);
    QCOMPARE(login.record->statusCode, 400);
  }

  void reactivationNotAcceptedKeepsTheRecord_data() {
    QTest::addColumn<QByteArray>("controls");
    QTest::addColumn<QString>("state");
    QTest::newRow("refused") << QByteArray(
                                    R"({"refuse": {"statusCode": 400, "body": "Unknown token"}})")
                             << "ReactivateFailed:Unknown token";
    QTest::newRow("wrong signature")
        << QByteArray(R"({"breakSignature": true})")
        << "ReactivateFailed:Server Not reachable please try again later";
    QTest::newRow("HTTP 500") << QByteArray(R"({"httpStatus": 500})") << "Error";
  }

  void reactivationNotAcceptedKeepsTheRecord() {
    QFETCH(QByteArray, controls);
    QFETCH(QString, state);
    enrolledStore();
    const User before = locator().get<DatabaseService>().getData();
    bank_->client().controls(nlohmann::json::parse(controls.toStdString()));
    QObject owner;
    auto* cubit = new LoginCubit({}, &owner);
    QStringList* seen = recordStates(cubit);
    cubit->reactivate(before);
    QVERIFY(waitForState(*seen, 2));
    QCOMPARE(*seen, (QStringList{"ReactivateInProgeress", state}));
    QVERIFY(locator().get<DatabaseService>().getData() == before);
    QCOMPARE(locator().get<DatabaseService>().getData().appState, std::optional(AppState::active));
  }

  // Through the screen: "NO" sends nothing; "Yes" reactivates and the landing route replaces the
  // login screen.
  void reactivationQuestionFromTheSideMenu() {
    enrolledStore();
    auto* screen = qobject_cast<LoginScreen*>(showRootView());
    QVERIFY(screen);
    bank_->resetControls();
    auto chooseReactivate = [&] {
      screen->openSideMenu();
      screen->sideMenu()->setMoreExpanded(true);
      QTest::mouseClick(screen->sideMenu()->reactivateTile(), Qt::LeftButton);
      return window_->findChild<QuestionDialog*>();
    };
    QuestionDialog* question = chooseReactivate();
    QVERIFY(question);
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    QTest::qWait(200);
    QVERIFY(loggedRequests().empty());
    QVERIFY(std::holds_alternative<LoginInitial>(screen->cubit()->state()));
    QCOMPARE(locator().get<DatabaseService>().getData().appState, std::optional(AppState::active));
    QTRY_VERIFY(window_->findChild<QuestionDialog*>() == nullptr);

    question = chooseReactivate();
    QVERIFY(question);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    AppRouter& router = locator().get<AppRouter>();
    QTRY_VERIFY_WITH_TIMEOUT(router.stackNames() == QStringList{"LandingRoute"}, kNetworkTimeoutMs);
    QCOMPARE(locator().get<DatabaseService>().getData().appState,
             std::optional(AppState::inActive));
    QCOMPARE(loggedRequests().size(), size_t(1));
  }

  // A refused login on the screen: the dialog with the bank's text, the field emptied, the
  // message under it and "Log In" disabled.
  void refusedLoginOnTheScreen() {
    enrolledStore();
    auto* screen = qobject_cast<LoginScreen*>(showRootView());
    QVERIFY(screen);
    screen->pinField()->setFocus();
    QTest::keyClicks(screen->pinField(), QStringLiteral("000000"));
    QTest::keyClick(screen->pinField(), Qt::Key_Return);
    QVERIFY(screen->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(window_->findChild<ErrorDialog*>() != nullptr, kNetworkTimeoutMs);
    auto* dialog = window_->findChild<ErrorDialog*>();
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Request failed"));
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Invalid PIN"));
    QVERIFY(!screen->isLoading());
    QVERIFY(screen->pinField()->text().isEmpty());
    QVERIFY(screen->pinErrorLabel()->isVisible());
    QVERIFY(!screen->loginButton()->isEnabled());
  }

  // End to end through the real router: an enrolled store starts on the login screen, and the
  // right PIN reaches the home route with the bank's answer.
  void enrolledStoreLogsInToTheHomeRoute() {
    const Enrolment e = enrolledStore();
    auto* screen = qobject_cast<LoginScreen*>(showRootView());
    QVERIFY(screen);
    AppRouter& router = locator().get<AppRouter>();
    QCOMPARE(router.stackNames(), QStringList{"EntryPointRoute"});
    QCOMPARE(screen->serialField()->text(), QString::fromStdString(e.serial));
    QTRY_VERIFY(screen->footerLabel()->text().endsWith(QStringLiteral("version 1.1.0")));

    screen->pinField()->setFocus();
    QTest::keyClicks(screen->pinField(), QString::fromLatin1(kPin));
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(router.stackNames() == QStringList{"HomeRoute"}, kNetworkTimeoutMs);
    const QString body = std::get<HomeRouteArgs>(router.topArgs()).authcode;
    const auto json = nlohmann::json::parse(body.toStdString());
    auto otp = otpAtBank(e, json.at("authCode").get<std::string>());
    QVERIFY(otp.record);
    QCOMPARE(otp.record->statusCode, 200);
    // Login changes nothing in the record.
    QCOMPARE(locator().get<DatabaseService>().getData().appState, std::optional(AppState::active));
  }
};

}  // namespace quelmor::test

QTEST_MAIN(quelmor::test::LoginFlowTest)
#include "login_flow_test.moc"
