// The fault table: each call the program makes (Activate, SetPin, Login, Reactivate, GenerateOtp
// and the installer download) through a hostile network (the fault proxy in front of a
// development bank) that refuses, resets, stalls, trickles or answers with what no bank should
// send. For every cell the flow's state holder must come to its failure state within the time
// limits (shortened here: 1 s idle, 3 s per exchange), the record store must hold exactly what
// it held before, and the next attempt through a healthy network must succeed. The process
// staying alive is the test running on. The table of cells, with their times, is printed at the
// end.
//
// Also: an enrolment whose Activate or SetPin answer is lost after the bank acted on it, and how
// the customer goes on from there.

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "client/activation/activate/activate_cubit.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "client/app_update/installer_build_settings.h"
#include "client/app_update/installer_update_cubit.h"
#include "client/home/home_cubit.h"
#include "client/login/login_cubit.h"
#include "fault_proxy.h"
#include "home_test_support.h"
#include "net_test_support.h"
#include "platform/device_description.h"
#include "protocol/model/login_body.h"
#include "running_bank.h"
#include "temp_folder.h"
#include "transport/network_limits.h"

namespace quelmor::test {

namespace fs = std::filesystem;

namespace {

constexpr int kIdleMs = 1000;
constexpr int kExchangeMs = 3000;
// What a failure may take beyond its limit (the event loop, a loaded machine).
constexpr int kSlackMs = 1500;

const QStringList kCalls = {"Activate",   "SetPin",      "Login",
                            "Reactivate", "GenerateOtp", "Installer"};
const QStringList kFaults = {"refuse",
                             "reset-before",
                             "reset-after",
                             "stall",
                             "trickle",
                             "oversize",
                             "oversize-unannounced",
                             "deep",
                             "deep-small",
                             "random",
                             "plain",
                             "truncated",
                             "status-500",
                             "status-503"};

struct Cell {
  QString call;
  QString fault;
  QString outcome;
  qint64 ms = 0;
  QString retry;
  qint64 retryMs = 0;
};

std::vector<Cell>& cells() {
  static std::vector<Cell> table;
  return table;
}

class FixedDevice : public platform::DeviceInfoProvider {
 public:
  platform::DeviceDescription read() const override {
    return {"PC-01.example.local", "Windows 11 Pro"};
  }
};

// Every file under `folder` with its bytes, and the key store's entries.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshotOf(const fs::path& folder, const MemoryKeyStore& keys) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files["file:" + fs::relative(entry.path(), folder).string()] = readFileBytes(entry.path());
    }
  }
  for (const auto& [name, text] : keys.entries) files["key:" + name] = text;
  return files;
}

// A state holder under test: how to start its call, and its states since then by name.
struct Flow {
  std::shared_ptr<QObject> holder;
  std::function<void()> start;
  std::shared_ptr<QStringList> states = std::make_shared<QStringList>();
  QStringList busy;  // states that are not an outcome
  QString failure;   // the outcome of a failed exchange
  QString success;   // the outcome of a successful one

  // The last state once it is an outcome, else empty.
  QString outcome() const {
    if (states->isEmpty() || busy.contains(states->back())) return {};
    return states->back();
  }
};

template <typename Variant>
QString nameOf(const Variant& state, const QStringList& names) {
  return names.value(static_cast<int>(state.index()));
}

}  // namespace

class FaultSuiteTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;
  std::unique_ptr<FaultProxy> proxy_;
  std::unique_ptr<ScopedNetworkLimits> limits_;
  std::unique_ptr<TempFolder> documents_;
  std::shared_ptr<MemoryKeyStore> keys_;
  fs::path userTemp_;

  DatabaseService& store() { return locator().get<DatabaseService>(); }
  Snapshot snapshot() { return snapshotOf(documents_->path(), *keys_); }

  // A new, empty record store and the services the flows take from the registry; the base
  // address is the proxy's.
  void freshStore() {
    locator().reset();
    documents_ = std::make_unique<TempFolder>();
    keys_ = std::make_shared<MemoryKeyStore>();
    locator().registerLazySingleton<DatabaseService>([docs = documents_->path(), keys = keys_] {
      auto db = std::make_unique<DatabaseService>(docs, keys);
      db->opendb();
      return db;
    });
    locator().registerLazySingleton<TOTPServices>([] { return std::make_unique<TOTPServices>(); });
    registerExchangeServices();
    useBaseAddress(proxy_->baseUrl());
    (void)store();
  }

  void storeToken(const EnrolledToken& token, AppState state) {
    store().updateData(User{token.serial, token.activationCode, state, "B", "M"});
    // The save is started, not waited for: the snapshot must see it done.
    QTest::qWait(50);
  }

  // A flow of `cubit` whose states are recorded by their names, in the order of the variant.
  template <typename State, typename Cubit>
  Flow recordedFlow(const std::shared_ptr<Cubit>& cubit, QStringList names, QStringList busy,
                    QString success) {
    Flow flow;
    flow.holder = cubit;
    QObject::connect(
        cubit.get(), &Cubit::stateChanged, cubit.get(),
        [states = flow.states, names](const State& s) { *states << nameOf(s, names); });
    flow.busy = std::move(busy);
    flow.failure = QStringLiteral("Error");
    flow.success = std::move(success);
    return flow;
  }

  Flow activateFlow() {
    freshStore();
    activate::ActivateCubit::Dependencies deps;
    deps.device = std::make_shared<FixedDevice>();
    auto cubit = std::make_shared<activate::ActivateCubit>(deps);
    Flow flow = recordedFlow<activate::ActivateState>(
        cubit,
        {"ActivateInitial", "GeneratedSerialNumber", "SerialNumberFailed", "ValidActivationCode",
         "InValidActivationCode", "Activating", "ActivationSucced", "ActivationFailed", "Error"},
        {"Activating"}, "ActivationSucced");
    cubit->generateSerial();
    if (!QTest::qWaitFor([&] { return cubit->hasSerial(); }, 5000))
      throw std::runtime_error("no serial");
    const QString code =
        QString::fromStdString(bank_->client().registerSerial(cubit->serial()->code));
    flow.start = [cubit = cubit.get(), code] { cubit->activate(code); };
    return flow;
  }

  Flow setPinFlow() {
    freshStore();
    storeToken(activatedAtBank(bank_->client()), AppState::inActive);
    auto cubit = std::make_shared<setpin::SetPinCubit>();
    Flow flow = recordedFlow<setpin::SetPinState>(
        cubit,
        {"SetPinInitial", "InValidNewPin", "IsWeakPin", "ValidNewPin", "ValidConfirmingPin",
         "InValidConfirmingPin", "SettingPin", "SetPinCompleted", "SetPinFailed", "Error"},
        {"SettingPin"}, "SetPinCompleted");
    flow.start = [cubit = cubit.get()] { cubit->setpin(QStringLiteral("582046")); };
    return flow;
  }

  Flow loginFlow(bool reactivate) {
    freshStore();
    storeToken(enrolAtBank(bank_->client()), AppState::active);
    auto cubit = std::make_shared<login::LoginCubit>();
    Flow flow;
    flow.holder = cubit;
    QObject::connect(
        cubit.get(), &login::LoginCubit::stateChanged, cubit.get(),
        [states = flow.states](const login::LoginState& s) { *states << login::stateName(s); });
    if (reactivate) {
      flow.start = [this, cubit = cubit.get()] { cubit->reactivate(store().getData()); };
      flow.busy = {"ReactivateInProgeress"};
      flow.success = "ReactivateSucced";
    } else {
      flow.start = [this, cubit = cubit.get()] {
        cubit->login(QStringLiteral("582046"), store().getData());
      };
      flow.busy = {"LogInProgress"};
      flow.success = "LogInSucced";
    }
    flow.failure = "Error";
    return flow;
  }

  Flow otpFlow() {
    freshStore();
    const EnrolledToken token = enrolAtBank(bank_->client());
    storeToken(token, AppState::active);
    const QString authCode = QString::fromStdString(
        readLoginBody(loginThroughExchange(proxy_->baseUrl(), token)).authCode);
    auto cubit = std::make_shared<home::HomeCubit>();
    Flow flow = recordedFlow<home::HomeState>(
        cubit, {"HomeInitState", "GeneratingOtp", "GeneratedOtp", "GenerateOtpFailed", "Error"},
        {"GeneratingOtp"}, "GeneratedOtp");
    flow.start = [cubit = cubit.get(), authCode] { cubit->generateOtp(authCode); };
    return flow;
  }

  // The installer flow with the real download and signature check; "running" the installer is
  // /bin/true, and closing the program is noted as the outcome "Installed". A download that
  // arrives but is no signed installer ends as "SignatureRefused".
  Flow installerFlow() {
    freshStore();
    Flow flow;
    auto states = flow.states;
    update::InstallerUpdateCubit::Dependencies deps;
    deps.temporaryDirectory = [dir = userTemp_] { return QString::fromStdString(dir.string()); };
    deps.maxInstallerBytes = 512 * 1024;
    auto refused = std::make_shared<std::atomic<bool>>(false);
    deps.verifySignature = [publisher = installerPublisher(),
                            refused](const platform::InstallerFile& file) {
      platform::SignatureVerdict verdict = platform::verifyInstallerSignature(file, publisher);
      if (!verdict.trusted) *refused = true;
      return verdict;
    };
    deps.installerCommand = [](const QString&) {
      return platform::ProcessCommand{"/bin/true", {}};
    };
    deps.closeApplication = [states] { *states << QStringLiteral("Installed"); };
    auto cubit = std::make_shared<update::InstallerUpdateCubit>(deps);
    flow.holder = cubit;
    QObject::connect(cubit.get(), &update::InstallerUpdateCubit::stateChanged, cubit.get(),
                     [states, refused](const update::InstallerUpdateState& s) {
                       *states << nameOf(s, {"InstallerReady", "InstallerDownloading",
                                             "InstallerDownloadFailed", "InstallerInstalling"});
                     });
    // The signature check's refusal emits no state of its own: it is polled.
    auto* poll = new QTimer(cubit.get());
    QObject::connect(poll, &QTimer::timeout, cubit.get(), [states, refused] {
      if (refused->exchange(false)) *states << QStringLiteral("SignatureRefused");
    });
    poll->start(20);
    flow.start = [cubit = cubit.get()] { cubit->updateNow(); };
    flow.busy = {"InstallerReady", "InstallerDownloading", "InstallerInstalling"};
    flow.failure = "InstallerDownloadFailed";
    flow.success = "Installed";
    return flow;
  }

  Flow flowFor(const QString& call) {
    if (call == "Activate") return activateFlow();
    if (call == "SetPin") return setPinFlow();
    if (call == "Login") return loginFlow(false);
    if (call == "Reactivate") return loginFlow(true);
    if (call == "GenerateOtp") return otpFlow();
    return installerFlow();
  }

  // Starts the flow's call and waits for its outcome; the time it took.
  qint64 run(Flow& flow) {
    flow.states->clear();
    QElapsedTimer clock;
    clock.start();
    flow.start();
    (void)QTest::qWaitFor([&] { return !flow.outcome().isEmpty(); }, 60000);
    return clock.elapsed();
  }

  bool installerLeftBehind() const {
    for (const auto& entry : fs::recursive_directory_iterator(userTemp_)) {
      if (entry.path().filename() == "update.exe") return true;
    }
    return false;
  }

 private slots:
  void initTestCase() {
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true, .trustCa = true});
    proxy_ = std::make_unique<FaultProxy>(bank_->dataDir(), bank_->port());
    NetworkLimits limits = NetworkLimits::builtIn();
    limits.idle = std::chrono::milliseconds(kIdleMs);
    limits.exchange = std::chrono::milliseconds(kExchangeMs);
    limits_ = std::make_unique<ScopedNetworkLimits>(limits);
    userTemp_ = bank_->folder() / "user-temp";
    fs::create_directories(userTemp_);
  }

  void cleanup() {
    proxy_->setMode(QStringLiteral("healthy"));
    proxy_->clear();
  }

  void cell_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("fault");
    for (const QString& call : kCalls) {
      for (const QString& fault : kFaults) {
        QTest::newRow(qPrintable(call + " / " + fault)) << call << fault;
      }
    }
  }

  void cell() {
    QFETCH(QString, call);
    QFETCH(QString, fault);
    Flow flow = flowFor(call);
    const Snapshot before = snapshot();

    proxy_->setMode(fault);
    Cell cell;
    cell.call = call;
    cell.fault = fault;
    cell.ms = run(flow);
    cell.outcome = flow.outcome();
    cells().push_back(cell);
    // A body that arrives whole but is no installer fails the signature check instead.
    const bool arrivesWhole = fault == "deep" || fault == "deep-small" || fault == "random";
    const QString expected =
        call == "Installer" && arrivesWhole ? QStringLiteral("SignatureRefused") : flow.failure;
    QVERIFY2(
        cell.outcome == expected,
        qPrintable(
            QStringLiteral("outcome %1 (states %2)").arg(cell.outcome, flow.states->join(','))));
    const qint64 limit = call == "Installer" ? kIdleMs + kSlackMs : kExchangeMs + kSlackMs;
    QVERIFY2(cell.ms <= limit, qPrintable(QStringLiteral("%1 ms").arg(cell.ms)));
    QTest::qWait(100);  // a save that a broken flow might start would show by now
    QVERIFY2(snapshot() == before, "the record store changed");
    if (call == "Installer") QVERIFY(!installerLeftBehind());

    proxy_->setMode(QStringLiteral("healthy"));
    cell.retryMs = run(flow);
    cell.retry = flow.outcome();
    cells().back() = cell;
    QVERIFY2(
        cell.retry == flow.success,
        qPrintable(QStringLiteral("retry %1 (states %2)").arg(cell.retry, flow.states->join(','))));
  }

  // The bank activated the token but the answer was lost: the customer sees "Network Error", the
  // record is unchanged, and pressing Next again activates (the bank accepts the same serial
  // number and code again); PIN setup follows.
  void anActivateAnswerLostIsContinuedByRetrying() {
    Flow flow = activateFlow();
    const Snapshot before = snapshot();
    proxy_->setMode(QStringLiteral("lost-answer"));
    run(flow);
    QCOMPARE(flow.outcome(), QStringLiteral("Error"));
    QCOMPARE(proxy_->forwardedFor("/api/ManageToken/Activate"), 1);  // the bank did act
    QVERIFY(snapshot() == before);

    proxy_->setMode(QStringLiteral("healthy"));
    run(flow);
    QCOMPARE(flow.outcome(), QStringLiteral("ActivationSucced"));
    QVERIFY(QTest::qWaitFor([this] { return store().getData().serialNumber.has_value(); }, 5000));
    QCOMPARE(store().getData().appState, AppState::inActive);

    auto setPin = std::make_shared<setpin::SetPinCubit>();
    QStringList states;
    connect(setPin.get(), &setpin::SetPinCubit::stateChanged, this,
            [&](const setpin::SetPinState& s) { states << QString::number(s.index()); });
    setPin->setpin(QStringLiteral("582046"));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::holds_alternative<setpin::SetPinCompleted>(setPin->state()); },
        kNetworkTimeoutMs));
    QCOMPARE(store().getData().appState, AppState::active);
    qInfo(
        "lost Activate answer: Error (\"Network Error\"), then Next again -> ActivationSucced -> "
        "PIN set");
  }

  // The bank set the PIN but the answer was lost: "Network Error", the record still says
  // inActive. Confirming again is refused by the bank (a PIN is already set); the customer goes
  // on as the activation screen offers: a new serial number ("Reactivate" there, or the landing
  // screen at the next start), a new activation code from the bank, and a new PIN.
  void aSetPinAnswerLostIsContinuedWithANewSerialNumber() {
    Flow flow = setPinFlow();
    const Snapshot before = snapshot();
    proxy_->setMode(QStringLiteral("lost-answer"));
    run(flow);
    QCOMPARE(flow.outcome(), QStringLiteral("Error"));
    QCOMPARE(proxy_->forwardedFor("/api/ManageToken/SetPin"), 1);
    QVERIFY(snapshot() == before);

    proxy_->setMode(QStringLiteral("healthy"));
    run(flow);
    QCOMPARE(flow.outcome(), QStringLiteral("SetPinFailed"));
    auto* setPin = static_cast<setpin::SetPinCubit*>(flow.holder.get());
    const auto& failed = std::get<setpin::SetPinFailed>(setPin->state());
    qInfo(
        "lost SetPin answer: Error (\"Network Error\"), then Confirm again -> \"Request failed\": "
        "%s",
        failed.message.c_str());
    QVERIFY(failed.message.find("already set") != std::string::npos);
    QVERIFY(snapshot() == before);  // still inActive: the next start shows the landing screen

    // A new enrolment through the same record store: new serial number, code, activation, PIN.
    activate::ActivateCubit::Dependencies deps;
    deps.device = std::make_shared<FixedDevice>();
    activate::ActivateCubit activate(deps);
    activate.generateSerial();
    QVERIFY(QTest::qWaitFor([&] { return activate.hasSerial(); }, 5000));
    QVERIFY(activate.serial()->code != *store().getData().serialNumber);
    activate.activate(
        QString::fromStdString(bank_->client().registerSerial(activate.serial()->code)));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::holds_alternative<activate::ActivationSucced>(activate.state()); },
        kNetworkTimeoutMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return store().getData().serialNumber == activate.serial()->code; }, 5000));
    setpin::SetPinCubit second;
    second.setpin(QStringLiteral("582046"));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::holds_alternative<setpin::SetPinCompleted>(second.state()); },
        kNetworkTimeoutMs));
    QCOMPARE(store().getData().appState, AppState::active);
  }

  void cleanupTestCase() {
    QString table = QStringLiteral("\nfault table (idle %1 ms, exchange %2 ms)\n")
                        .arg(kIdleMs)
                        .arg(kExchangeMs);
    table += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                 .arg("call", -12)
                 .arg("fault", -21)
                 .arg("outcome", -24)
                 .arg("ms", 6)
                 .arg("healthy retry", -18)
                 .arg("ms", 6);
    for (const Cell& c : cells()) {
      table += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(c.call, -12)
                   .arg(c.fault, -21)
                   .arg(c.outcome, -24)
                   .arg(c.ms, 6)
                   .arg(c.retry, -18)
                   .arg(c.retryMs, 6);
    }
    qInfo().noquote() << table;
    limits_.reset();
    locator().reset();
    proxy_.reset();
    bank_.reset();
  }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::FaultSuiteTest)
#include "fault_suite_test.moc"
