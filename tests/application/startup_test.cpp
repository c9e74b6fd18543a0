// The start-up sequence: its order, its failures, the proxy log lines and override, the window
// options, and a first start with the real record store.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

#include <optional>

#include "application/app.h"
#include "application/locator_setup.h"
#include "application/main.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/landing/landing_screen.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"
#include "shell_test_support.h"
#include "transport/proxy_aware_http_overrides.h"
#include "transport/ssl_pinning.h"

using namespace quelmor;

namespace {

// Collects the start-up's developer log lines.
struct LogCapture {
  // Qt's message handler is a plain function pointer and cannot carry an object, so the lines live
  // in one static list shared by all captures.
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }
  static void handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category and text are joined as "category|message", so a test can match both with a
    // single string comparison.
    lines() << QString::fromUtf8(context.category) + "|" + message;
  }
  QtMessageHandler previous;
  // Installing the handler returns the one it replaces, which the destructor puts back. The list
  // is cleared here because it would otherwise still hold an earlier test's lines. A capture has
  // to exist before quelmor::main runs, or the start-up lines are missed.
  LogCapture() : previous(qInstallMessageHandler(&handler)) { lines().clear(); }
  ~LogCapture() { qInstallMessageHandler(previous); }
};

// Start-up's options for the asset root, with no record store to open.
StartupOptions withoutStore(const test::TempAssetRoot& assets) {
  StartupOptions options;
  options.assetRoot = assets.path();
  // A callable that does nothing lets the recordStore step succeed without touching a file, and
  // DatabaseService stays uncreated in the locator.
  options.openRecordStore = [] {};
  return options;
}

// Posts "{}" to `path` of the token service with a client that start-up's proxy setting has set
// up.
std::unique_ptr<QNetworkReply> postToTokenService(QNetworkAccessManager& client, const char* path) {
  ProxyAwareHttpOverrides::configureClient(client);
  const QUrl url(QString::fromStdString(AppEnviroment::baseApiUrl()) + QLatin1String(path));
  return std::unique_ptr<QNetworkReply>(client.post(QNetworkRequest(url), QByteArray("{}")));
}

// Compared as a whole line, including the category that LogCapture puts in front, so a change of
// wording in start-up has to be repeated here.
const char* const kNoProxy = "quelmor.startup|No system proxy detected. Running without proxy.";

}  // namespace

// Each test runs the real start-up inside this one process, which fills process-wide state: the
// locator, the environment values and the proxy override. The tests therefore rely on the resets
// around them and keep the returned window alive while they look at it.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around every test function and also around every data row, so a
  // base address set by the "set" row is gone when the "absent" row starts.
  void init() { test::resetProcessState(); }
  void cleanup() { test::resetProcessState(); }

  void runsItsStepsInOrder() {
    test::TempAssetRoot assets(std::string("prod_base_url=https://bank.example/\nssp_url=x\n"));
    LogCapture log;
    QStringList trace;
    StartupOptions options;
    options.assetRoot = assets.path();
    options.afterStep = [&trace](StartupStep step) { trace << startupStepName(step); };
    // A failing check in this lambda returns from the lambda only, before "opendb" is added, so
    // the comparison of the trace below fails as well.
    options.openRecordStore = [&trace] {
      // What the steps before the store have set up by now.
      QCOMPARE(QString::fromStdString(AppEnviroment::baseApiUrl()), "https://bank.example/");
      QVERIFY(locator().isRegistered<DatabaseService>());
      QVERIFY(LogCapture::lines().contains(kNoProxy));
      trace << "opendb";
    };
    std::unique_ptr<AppWindow> window = quelmor::main(options);

    // afterStep reports a step once it has finished, so "opendb", written while the store is being
    // opened, stands before "recordStore".
    QCOMPARE(trace, (QStringList{"binding", "environmentFile", "environment", "serviceRegistry",
                                 "systemProxy", "opendb", "recordStore", "window", "windowOptions",
                                 "rootView"}));
    // The root view is mounted with the initial route; the window shows once the loop runs.
    QCOMPARE(locator().get<AppRouter>().stackNames(), QStringList{"EntryPointRoute"});
    QVERIFY(window->findChild<MyApp*>());
    // Start-up returns before the event loop has run, so the window must still be hidden here;
    // QTRY_VERIFY then spins the loop until it shows.
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(window->isVisible());
  }

  void registersTheServicesLazilyInOrder() {
    test::TempAssetRoot assets(std::string("prod_base_url=https://bank.example/\n"));
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));

    const std::vector<std::type_index> expected = {
        typeid(AppRouter),         typeid(DatabaseService), typeid(TOTPServices), typeid(Hashing),
        typeid(EncryptionService), typeid(CopyService),     typeid(SslPinning)};
    // The order is compared as well as the set, so moving a registration in setUpLocator fails
    // this check.
    QVERIFY(locator().registrationOrder() == expected);
    // Only the route table has been asked for (by the root view); the others are still unmade.
    QVERIFY(locator().isCreated<AppRouter>());
    QVERIFY(!locator().isCreated<DatabaseService>());
    QVERIFY(!locator().isCreated<CopyService>());
    QVERIFY(!locator().isCreated<SslPinning>());
    // The first get creates the service, so the isCreated checks have to come before it. The
    // second get must return the same address.
    CopyService& copy = locator().get<CopyService>();
    QCOMPARE(&locator().get<CopyService>(), &copy);
    QVERIFY_THROWS_EXCEPTION(LocatorError, setUpLocator());  // registering twice is an error
  }

  void baseAddressIsEmptyWhenTheKeyIsAbsentOrEmpty_data() {
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("base");
    QTest::newRow("set") << "prod_base_url=https://h/\n"
                         << "https://h/";
    QTest::newRow("quoted, commented, blank lines")
        << "# token service\n\nprod_base_url = \"https://h:8443/\"\r\nIB_url=https://ib/\n"
        << "https://h:8443/";
    // An empty value and an absent key both give an empty address, not a failed start. The file
    // itself has text, which sets these rows apart from the empty files in
    // failuresStopTheSequence_data.
    QTest::newRow("empty value") << "prod_base_url=\nssp_url=https://ssp/\n"
                                 << "";
    QTest::newRow("absent") << "ssp_url=https://ssp/\n"
                            << "";
  }

  void baseAddressIsEmptyWhenTheKeyIsAbsentOrEmpty() {
    QFETCH(QString, env);
    QFETCH(QString, base);
    // Holds only because init has reset the state: reading the address before start-up has loaded
    // it throws, which keeps "not loaded" apart from "loaded but empty".
    QVERIFY_THROWS_EXCEPTION(std::logic_error, AppEnviroment::baseApiUrl());  // not set up yet
    test::TempAssetRoot assets(env.toStdString());
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));
    QCOMPARE(QString::fromStdString(AppEnviroment::baseApiUrl()), base);
  }

  // A failing step stops start-up: the later steps do not run and no window exists.
  void failuresStopTheSequence_data() {
    // envCase is an index into the env array of the test function, so both have to keep the same
    // order.
    QTest::addColumn<int>("envCase");  // 0 missing, 1 empty, 2 blank, 3 good
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QString>("failedStep");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("environment file missing") << 0 << false << "environmentFile"
                                              << "The environment file \".env\" is missing";
    QTest::newRow("environment file empty") << 1 << false << "environmentFile"
                                            << "The environment file \".env\" is empty";
    // The text is " \n\n", so a file that has bytes but nothing except white space counts as
    // empty.
    QTest::newRow("environment file only blanks") << 2 << false << "environmentFile"
                                                  << "is empty";
    QTest::newRow("record store fails") << 3 << true << "recordStore"
                                        << "The token record store could not be opened: "
                                           "Another running copy holds it";
  }

  void failuresStopTheSequence() {
    QFETCH(int, envCase);
    QFETCH(bool, storeFails);
    QFETCH(QString, failedStep);
    QFETCH(QString, messagePart);
    // nullopt gives an asset root without the file, while an empty string gives a file of zero
    // length; the two lead to different messages.
    const std::optional<std::string> env[] = {std::nullopt, std::string(), std::string(" \n\n"),
                                              std::string("prod_base_url=https://h/\n")};
    test::TempAssetRoot assets(env[envCase]);
    QStringList trace;
    StartupOptions options;
    options.assetRoot = assets.path();
    options.afterStep = [&trace](StartupStep step) { trace << startupStepName(step); };
    // The store's own exception type is thrown here, yet the test catches StartupFailure: start-up
    // wraps it, puts its own sentence in front and keeps this text at the end.
    options.openRecordStore = [storeFails] {
      if (storeFails) throw DatabaseError("Another running copy holds it");
    };
    try {
      quelmor::main(options);
      QFAIL("start-up did not fail");
    } catch (const StartupFailure& failure) {
      // The failure names the step that was running, while the trace names finished steps only.
      // With a failing store, failure.step() is recordStore and the trace must not contain
      // "recordStore".
      QCOMPARE(QString(startupStepName(failure.step())), failedStep);
      QVERIFY2(QString::fromUtf8(failure.what()).contains(messagePart), failure.what());
    }
    QVERIFY(!trace.contains("window"));
    QVERIFY(!trace.contains(failedStep));
    QVERIFY(!trace.contains("rootView"));
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().begin(),
                         QApplication::topLevelWidgets().end(),
                         [](QWidget* w) { return qobject_cast<AppWindow*>(w) != nullptr; }));
  }

  // No usable proxy setting: the "no proxy" line is logged and no override is installed.
  void unusableProxySettingLogsAndInstallsNothing_data() {
    QTest::addColumn<QByteArray>("httpsProxy");
    QTest::newRow("no setting") << QByteArray();
    // A host without a port is treated like no setting at all, so it gives the same log line and
    // no override.
    QTest::newRow("host without port") << QByteArray("http://proxy.example");
  }

  void unusableProxySettingLogsAndInstallsNothing() {
    QFETCH(QByteArray, httpsProxy);
    // The variable has to stay set until the test ends, but only for rows that have a value. The
    // optional gives it that lifetime, and an empty row leaves the environment untouched.
    std::optional<test::ScopedEnv> proxy;
    if (!httpsProxy.isEmpty()) proxy.emplace("https_proxy", httpsProxy);
    test::TempAssetRoot assets(std::string("prod_base_url=https://h/\n"));
    LogCapture log;
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));
    QVERIFY(LogCapture::lines().contains(kNoProxy));
    QVERIFY(ProxyAwareHttpOverrides::current() == nullptr);
  }

  // The system proxy of the start is applied to the clients made afterwards: a request to the
  // token service on a loopback address arrives at the proxy as a CONNECT.
  void systemProxyIsLoggedAndCarriesTheTokenService() {
    test::RecordingProxy proxy;
    test::CountingListener tokenService;
    // The variable is set before quelmor::main because start-up looks up the proxy once, in its
    // systemProxy step. The port is the one the recording proxy is listening on.
    test::ScopedEnv variable("https_proxy",
                             QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.port()));
    test::TempAssetRoot assets(
        "prod_base_url=https://127.0.0.1:" + std::to_string(tokenService.port()) + "/\n");
    LogCapture log;
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));

    QVERIFY(LogCapture::lines().contains(
        QStringLiteral("quelmor.startup|Proxy settings detected and applied: 127.0.0.1:%1")
            .arg(proxy.port())));
    QVERIFY(!LogCapture::lines().contains(kNoProxy));
    QVERIFY(ProxyAwareHttpOverrides::current());

    QNetworkAccessManager client;
    std::unique_ptr<QNetworkReply> reply = postToTokenService(client, "api/ManageToken/Activate");
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(
        proxy.requestLines(),
        QList<QByteArray>{
            QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(tokenService.port()).toUtf8()});
    // No connection at the service shows that the client did not go around the proxy.
    QCOMPARE(tokenService.connections(), 0);
  }

  // Proxy credentials never reach the log, and a password holding "/" does not become the host.
  void proxyCredentialsAreNeitherParsedAsHostNorLogged() {
    test::ScopedEnv variable("https_proxy", "http://user:pa/ss@127.0.0.1:3128");
    test::TempAssetRoot assets("prod_base_url=https://127.0.0.1:9/\n");
    LogCapture log;
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));
    QVERIFY(LogCapture::lines().contains(
        "quelmor.startup|Proxy settings detected and applied: 127.0.0.1:3128"));
    // All captured lines are searched, whatever their category, so credentials logged elsewhere
    // during start-up also fail the test.
    for (const QString& line : LogCapture::lines()) {
      QVERIFY2(!line.contains("pa/ss") && !line.contains("user:"), qPrintable(line));
    }
  }

  // A port that is not a number is still applied: the log says so, and requests then fail at
  // the proxy setting instead of going out directly.
  void proxyPortThatIsNotANumberIsAppliedAndRequestsFail() {
    test::CountingListener tokenService;
    test::ScopedEnv variable("https_proxy", "http://127.0.0.1:notaport");
    test::TempAssetRoot assets(
        "prod_base_url=https://127.0.0.1:" + std::to_string(tokenService.port()) + "/\n");
    LogCapture log;
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));
    // The port is kept as text, so the log repeats "notaport" exactly as it was set.
    QVERIFY(LogCapture::lines().contains(
        "quelmor.startup|Proxy settings detected and applied: 127.0.0.1:notaport"));

    QNetworkAccessManager client;
    std::unique_ptr<QNetworkReply> reply = postToTokenService(client, "api/ManageToken/Login");
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    // These three checks belong together: the request failed, no HTTP answer caused the failure,
    // and the token service saw no direct attempt.
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull());  // no response
    QCOMPARE(tokenService.connections(), 0);
  }

  void serviceRegistryRules() {
    // A local registry is used, so these registrations do not mix with those of the process-wide
    // locator.
    ServiceLocator registry;
    int made = 0;
    registry.registerLazySingleton<CopyService>([&made] {
      ++made;
      return std::make_unique<CopyService>();
    });
    // Registering must not call the factory. The count reaches 1 at the first get and stays there
    // at the second.
    QCOMPARE(made, 0);
    CopyService* first = &registry.get<CopyService>();
    QCOMPARE(&registry.get<CopyService>(), first);
    QCOMPARE(made, 1);
    // This has to run before Hashing is registered further down, since it tests a type the
    // registry does not know.
    QVERIFY_THROWS_EXCEPTION(LocatorError, registry.get<Hashing>());  // never registered
    QVERIFY_THROWS_EXCEPTION(LocatorError, registry.registerLazySingleton<CopyService>(
                                               [] { return std::make_unique<CopyService>(); }));
    // A factory that asks for its own type is refused rather than recursing.
    registry.registerLazySingleton<Hashing>([&registry] {
      // The inner get throws LocatorError, which passes through the factory and out of the outer
      // get. The factory never returns an object, so Hashing must still count as not created.
      registry.get<Hashing>();
      return std::make_unique<Hashing>();
    });
    QVERIFY_THROWS_EXCEPTION(LocatorError, registry.get<Hashing>());
    QVERIFY(!registry.isCreated<Hashing>());
  }

  void windowOpensFixedAndCentred() {
    test::TempAssetRoot assets(std::string("prod_base_url=https://h/\n"));
    std::unique_ptr<AppWindow> window = quelmor::main(withoutStore(assets));
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Di Verar"));
    QCOMPARE(window->size(), QSize(500, 700));
    // Equal minimum and maximum sizes are what fix the window, so the resize to 800 x 900 below is
    // clamped back to 500 x 700.
    QCOMPARE(window->minimumSize(), QSize(500, 700));
    QCOMPARE(window->maximumSize(), QSize(500, 700));
    QVERIFY(window->windowFlags() & Qt::WindowTitleHint);
    QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(window->windowType(), Qt::Window);
    // The available area leaves out task bars and docks, and the frame geometry includes the title
    // bar, which is known only once the window is shown. One pixel of difference is allowed
    // because centres are rounded to whole pixels.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(window->frameGeometry().center().x() - available.center().x()) <= 1);
    QVERIFY(qAbs(window->frameGeometry().center().y() - available.center().y()) <= 1);
    window->resize(800, 900);  // cannot be resized
    QCOMPARE(window->size(), QSize(500, 700));
  }

  // A first start with the real record store: the entry screen shows the indicator, then the
  // landing screen, and the store holds one record in state inActive.
  void firstStartShowsLandingWithTheRealStore() {
    // The temporary home has to exist before start-up, because this test leaves openRecordStore at
    // its default and a real store is opened.
    test::TempHome home;
    test::TempAssetRoot assets(std::string("prod_base_url=https://h/\n"));
    StartupOptions options;
    options.assetRoot = assets.path();
    std::unique_ptr<AppWindow> window = quelmor::main(options);

    QVERIFY(locator().isCreated<DatabaseService>());
    // Nothing was written beforehand, so this record comes from opening the store for the first
    // time.
    QCOMPARE(locator().get<DatabaseService>().getData().appState,
             std::optional(AppState::inActive));
    auto* entry = qobject_cast<EntryPointScreen*>(locator().get<AppRouter>().currentScreen());
    QVERIFY(entry);
    // True only because the event loop has not run since start-up; the wait that follows lets the
    // read finish.
    QVERIFY(entry->isReading());
    QTRY_VERIFY(!entry->isReading());
    QVERIFY(qobject_cast<LandingScreen*>(entry->shownScreen()));
    // The landing screen is shown inside the entry screen and not pushed as a route, so the stack
    // still has one name.
    QCOMPARE(locator().get<AppRouter>().stackNames(), QStringList{"EntryPointRoute"});
  }

  void enrolledTokenShowsLogin() {
    test::TempHome home;
    {
      // A separate service prepares the store. It is closed and destroyed in this block, so that
      // start-up can open the same store afterwards.
      DatabaseService store;
      store.opendb();
      // The record made by opendb is read, changed and written back, so the fields not set here
      // keep their stored values.
      User user = store.getData();
      user.appState = AppState::active;
      user.serialNumber = "1234567890";
      store.updateData(user);
      store.close();
    }
    test::TempAssetRoot assets(std::string("prod_base_url=https://h/\n"));
    StartupOptions options;
    options.assetRoot = assets.path();
    std::unique_ptr<AppWindow> window = quelmor::main(options);
    auto* entry = qobject_cast<EntryPointScreen*>(locator().get<AppRouter>().currentScreen());
    QTRY_VERIFY(!entry->isReading());
    // The login screen also appears in place: the entry screen shows it, and no LoginRoute is
    // added to the stack.
    QCOMPARE(entry->shownScreen()->objectName(), QStringLiteral("loginScreen"));
    QCOMPARE(locator().get<AppRouter>().stackNames(), QStringList{"EntryPointRoute"});
  }
};

// Creates the one QApplication that all tests share, so quelmor::main runs here with an
// application object already in place.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
