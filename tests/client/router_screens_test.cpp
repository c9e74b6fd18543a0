// The route table, navigation, and the entry, landing and error screens.

#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QtTest>

#include "application/app.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/error/error_screen.h"
#include "client/landing/landing_screen.h"
#include "client/route_screens.h"
#include "protocol/config/asset_loader.h"
#include "protocol/services/database_services.h"
#include "reusables/brand.h"
#include "reusables/circular_progress_indicator.h"
#include "reusables/reusable_button.h"
#include "router_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/routes/route_path.h"
#include "shell_test_support.h"

using namespace quelmor;

Q_DECLARE_METATYPE(std::optional<quelmor::AppState>)

class RouterScreensTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and each data row. The reset has to come first, so
  // that the table registered after it is still there when the test begins.
  void init() {
    test::resetProcessState();
    // The registry holds only the route table here; screens that need the store get a fake.
    test::registerRoutedAppRouter();
  }
  // Runs after a failed test too, so a test that returns early at a failed check does not hand its
  // registrations, such as the DatabaseService below, to the next one.
  void cleanup() { test::resetProcessState(); }

  void tableHoldsEightRoutesWithTheirPaths() {
    const auto& routes = locator().get<AppRouter>().routes();
    QStringList names, paths;
    int initial = 0;
    for (const RouteDefinition& route : routes) {
      names << route.name;
      paths << route.path;
      initial += route.initial ? 1 : 0;
    }
    // The lists are compared in order, so moving a route within the table fails here just as
    // renaming or adding one does.
    QCOMPARE(names, (QStringList{"EntryPointRoute", "LandingRoute", "HomeRoute", "ActivateRoute",
                                 "SetPinRoute", "LoginRoute", "ErrorRoute", "AppUpdateRoute"}));
    QCOMPARE(paths,
             (QStringList{"/", "/landing-route", "/home-route", "/activate-route", "/set-pin-route",
                          "/login-route", "/error-route", "/app-update-route"}));
    // A sum of 1 together with the flag on the front entry proves that no other route is initial.
    QCOMPARE(initial, 1);
    QVERIFY(routes.front().initial);
    // As the initial route, LandingRoute gets "/" in place of the "/landing-route" it has in the
    // table above.
    QCOMPARE(routePath("LandingRoute", true), QStringLiteral("/"));
  }

  // The first member takes no part in the comparison: std::nullopt and "k" count as equal, and the
  // second member, the code or the flag, decides.
  void routeArgumentsCompareByTheirValue() {
    QVERIFY(
        (HomeRouteArgs{std::nullopt, "code-1"} == HomeRouteArgs{QStringLiteral("k"), "code-1"}));
    QVERIFY(!(HomeRouteArgs{std::nullopt, "code-1"} == HomeRouteArgs{std::nullopt, "code-2"}));
    QVERIFY(
        (AppUpdateRouteArgs{std::nullopt, true} == AppUpdateRouteArgs{QStringLiteral("k"), true}));
    QVERIFY(!(AppUpdateRouteArgs{std::nullopt, true} == AppUpdateRouteArgs{std::nullopt, false}));
  }

  void pushReplaceAndPopChangeTheStack() {
    AppRouter router;
    registerRouteScreens(router);
    QStackedWidget outlet;
    QVERIFY_THROWS_EXCEPTION(RouteError, router.push(LandingRoute()));  // no view yet
    // Attaching puts the initial route on the stack by itself, so EntryPointRoute is never pushed
    // here.
    router.attach(&outlet);
    QCOMPARE(router.stackNames(), QStringList{"EntryPointRoute"});
    QVERIFY(qobject_cast<EntryPointScreen*>(outlet.currentWidget()));

    router.push(ActivateRoute());
    QWidget* activate = router.currentScreen();
    QCOMPARE(router.stackNames(), (QStringList{"EntryPointRoute", "ActivateRoute"}));
    QCOMPARE(outlet.currentWidget(), activate);

    // replace swaps only the top entry, here ActivateRoute, and leaves the entries below it alone.
    router.replace(SetPinRoute());
    QCOMPARE(router.stackNames(), (QStringList{"EntryPointRoute", "SetPinRoute"}));
    router.push(LoginRoute());
    router.replace(HomeRoute(QStringLiteral("body-of-login")));
    QCOMPARE(router.stackNames(), (QStringList{"EntryPointRoute", "SetPinRoute", "HomeRoute"}));
    QVERIFY(std::get<HomeRouteArgs>(router.topArgs()) ==
            (HomeRouteArgs{std::nullopt, "body-of-login"}));

    router.push(AppUpdateRoute(false));
    QCOMPARE(std::get<AppUpdateRouteArgs>(router.topArgs()).isForceUpdate, false);
    QVERIFY(router.pop());
    QCOMPARE(router.stackNames().last(), QStringLiteral("HomeRoute"));
    QCOMPARE(outlet.currentWidget(), router.currentScreen());
    // Six screens were shown in turn, but the outlet keeps one widget per stack entry: the two
    // replaced ones and the popped one must have left it, 6 - 3 = 3.
    QCOMPARE(outlet.count(), 3);
  }

  void routesRefuseMissingOrWrongArguments_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("args");  // 0 none, 1 home, 2 update
    QTest::newRow("home without authcode") << "HomeRoute" << 0;
    QTest::newRow("update without flag") << "AppUpdateRoute" << 0;
    QTest::newRow("home with update args") << "HomeRoute" << 2;
    QTest::newRow("landing with args") << "LandingRoute" << 1;
    QTest::newRow("unknown route") << "NoSuchRoute" << 0;
  }

  void routesRefuseMissingOrWrongArguments() {
    QFETCH(QString, name);
    QFETCH(int, args);
    // An `args` of 0 leaves this as constructed, which stands for a call without arguments.
    RouteArgs given;
    if (args == 1) given = HomeRouteArgs{std::nullopt, "x"};
    if (args == 2) given = AppUpdateRouteArgs{std::nullopt, true};
    AppRouter router;
    registerRouteScreens(router);
    QStackedWidget outlet;
    router.attach(&outlet);
    // Both calls must throw before they touch the stack. Otherwise the check below would find an
    // extra entry after push, or another name after replace.
    QVERIFY_THROWS_EXCEPTION(RouteError, router.push(PageRouteInfo(name, given)));
    QVERIFY_THROWS_EXCEPTION(RouteError, router.replace(PageRouteInfo(name, given)));
    QCOMPARE(router.stackNames(), QStringList{"EntryPointRoute"});
  }

  // The indicator is the first picture; after one pass of the event loop the screen chosen by
  // the state replaces it in place, and the route stack is untouched.
  void entryScreenChoosesByStoredState_data() {
    QTest::addColumn<int>("outcome");  // 0 active, 1 inActive, 2 no state, 3 the read throws
    QTest::addColumn<QString>("shown");
    QTest::newRow("active shows login") << 0 << "loginScreen";
    QTest::newRow("inActive shows landing") << 1 << "landingScreen";
    QTest::newRow("no state shows error") << 2 << "errorScreen";
    QTest::newRow("failed read shows error") << 3 << "errorScreen";
  }

  void entryScreenChoosesByStoredState() {
    QFETCH(int, outcome);
    QFETCH(QString, shown);
    // Declared before the screen, whose reader holds a reference to it, so that the screen is
    // destroyed first.
    int reads = 0;
    EntryPointScreen screen([&reads, outcome]() -> std::optional<AppState> {
      ++reads;
      if (outcome == 3) throw std::runtime_error("store closed");
      if (outcome == 2) return std::nullopt;
      return outcome == 0 ? AppState::active : AppState::inActive;
    });
    screen.resize(500, 700);
    screen.show();
    QVERIFY(screen.isReading());
    QCOMPARE(reads, 0);  // the read is asynchronous even though the answer is immediate
    QVERIFY(screen.progressIndicator() && screen.progressIndicator()->isVisible());
    QVERIFY(screen.shownScreen() == nullptr);

    // Runs the event loop until the read has ended; the checks above ran without it, which is why
    // they still saw the indicator and a count of 0.
    QTRY_VERIFY(!screen.isReading());
    QCOMPARE(reads, 1);
    QVERIFY(screen.shownScreen());
    // The chosen screen is recognised by its object name, so a changed object name has to be
    // changed in the data rows too.
    QCOMPARE(screen.shownScreen()->objectName(), shown);
    QVERIFY(screen.shownScreen()->isVisible());
    // Keeps the event loop running a little longer, so that a repeated read would have time to
    // raise the count.
    QTest::qWait(50);
    QCOMPARE(reads, 1);  // read once only
  }

  // A first start with the real store: the landing screen, "Get Started" pushes the activation
  // route over it, and going back shows the landing screen again.
  void getStartedPushesActivateRouteOverLanding() {
    test::TempHome home;
    test::TempAssetRoot assets(std::string("prod_base_url=https://127.0.0.1:1/\n"));
    AssetLoader::instance().setRoot(assets.path());
    locator().registerLazySingleton<DatabaseService>(
        [] { return std::make_unique<DatabaseService>(); });
    // The store is opened before MyApp is built, because the entry screen reads the stored state
    // once the event loop runs.
    locator().get<DatabaseService>().opendb();

    // Declared after the temporary home and assets, so the window and its child widgets are
    // destroyed while both still exist.
    QWidget window;
    window.resize(500, 700);
    auto* root = new MyApp(&window);
    root->resize(500, 700);
    window.show();
    AppRouter& router = locator().get<AppRouter>();
    // Building MyApp has attached the registered router to its outlet, so the current screen is
    // already the entry screen.
    auto* entry = qobject_cast<EntryPointScreen*>(router.currentScreen());
    QVERIFY(entry);
    QTRY_VERIFY(!entry->isReading());
    // The landing screen lives inside the entry screen and is no route of its own here, which is
    // why the stack still has one entry.
    auto* landing = qobject_cast<LandingScreen*>(entry->shownScreen());
    QVERIFY(landing);
    QCOMPARE(router.stackNames(), QStringList{"EntryPointRoute"});

    QTest::mouseClick(landing->getStartedButton(), Qt::LeftButton);
    QCOMPARE(router.stackNames(), (QStringList{"EntryPointRoute", "ActivateRoute"}));
    QCOMPARE(root->outlet()->currentWidget()->objectName(), QStringLiteral("activateScreen"));
    // The stacked widget hides the whole entry page, and the landing screen inside it goes with
    // it.
    QVERIFY(!landing->isVisible());

    QVERIFY(router.pop());
    // The same entry object comes back, not a new one, so the state is not read again and the
    // landing screen is still in it.
    QCOMPARE(root->outlet()->currentWidget(), entry);
    QVERIFY(landing->isVisible());
  }

  void landingScreenShowsItsTextsAtTheirSizes() {
    QWidget window;
    // The expected numbers below are fractions of the height 700, so the size must not change when
    // the window is shown.
    window.setFixedSize(500, 700);
    auto* landing = new LandingScreen(&window);
    landing->setGeometry(0, 0, 500, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(landing->titleLabel()->text(), QStringLiteral("Norvane Multi-Factor Authentication"));
    QCOMPARE(landing->titleLabel()->font().pixelSize(), 20);  // 700 / 35
    QCOMPARE(landing->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(landing->titleLabel()->palette().color(QPalette::WindowText), brandColor());
    // Results are rounded, not cut off: 700 / 1.7 is 411.8 and gives 412, and 700 / 59 is 11.9 and
    // gives 12.
    QCOMPARE(landing->titleLabel()->y(), 412);  // 700 / 1.7

    QCOMPARE(landing->descriptionLabel()->text(),
             QStringLiteral("Protect your account with multi factor pc Token authentication. Each "
                            "time you log in or make transaction you will need to verify using one "
                            "time password"));
    QCOMPARE(landing->descriptionLabel()->font().pixelSize(), 12);  // 700 / 59
    QCOMPARE(landing->descriptionLabel()->font().weight(), QFont::Normal);
    // The side margin comes from the height as well: 700 / 15 gives 47, while the width 500 would
    // give 33.
    QCOMPARE(landing->descriptionLabel()->x(), 47);  // 700 / 15 on both sides
    QCOMPARE(landing->descriptionLabel()->width(), 500 - 2 * 47);
    QVERIFY(landing->descriptionLabel()->alignment() & Qt::AlignHCenter);
    // Gaps: 700 / 45 under the title, 700 / 10 above the button.
    QCOMPARE(landing->descriptionLabel()->y() - landing->titleLabel()->geometry().bottom() - 1, 16);
    // QRect::bottom() is y + height - 1, the last row inside the label, so one more is taken off
    // to get the free rows between the two widgets.
    QCOMPARE(
        landing->getStartedButton()->y() - landing->descriptionLabel()->geometry().bottom() - 1,
        70);

    ReusableButton* button = landing->getStartedButton();
    QCOMPARE(button->text(), QStringLiteral("Get Started"));
    QCOMPARE(button->color(), brandColor());
    QCOMPARE(button->width(), 380);
    // Centred in the width of 500: x is 60, and 60 + 380 / 2 = 250.
    QCOMPARE(button->x() + button->width() / 2, 250);
  }

  void errorScreenFadesInOverTwoSeconds() {
    test::TempAssetRoot assets(std::nullopt);
    AssetLoader::instance().setRoot(assets.path());
    QWidget window;
    window.setFixedSize(500, 700);
    auto* screen = new ErrorScreen(&window);
    screen->setGeometry(0, 0, 500, 700);
    // Checked before the window is shown, since the fade may already be running afterwards.
    QCOMPARE(screen->opacity(), 0.0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Some time passes between showing and exposure, so a small bound is used instead of exactly
    // 0.
    QVERIFY(screen->opacity() < 0.05);
    QCOMPARE(screen->fadeAnimation()->duration(), 2000);
    // Ease-in: slow start, about 0.32 at half time.
    QVERIFY(qAbs(screen->fadeAnimation()->easingCurve().valueForProgress(0.5) - 0.315) < 0.01);
    // Waits in real time, 100 ms longer than the fade, so the animation has to start and finish
    // without help from the test.
    QTest::qWait(2100);
    QCOMPARE(screen->opacity(), 1.0);

    QCOMPARE(screen->titleLabel()->text(), QStringLiteral("Something went wrong"));
    QCOMPARE(screen->titleLabel()->font().pixelSize(), 22);
    QCOMPARE(screen->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(screen->messageLabel()->text(),
             QStringLiteral("Dear customer, something went wrong while trying to initialize the "
                            "app, Please close and restart the app "));
    QCOMPARE(screen->messageLabel()->font().pixelSize(), 18);
    QCOMPARE(screen->pictureLabel()->pixmap().width(), 350);  // 500 - 2 * 25 - 2 * 50
    // Column inset 25, picture margins 50 at the sides and 60 above and below.
    QCOMPARE(screen->pictureLabel()->geometry(),
             QRect(75, 60, 350, screen->pictureLabel()->pixmap().height()));
    // bottom() + 1 is the first row below the picture, and the lower margin of 60 follows it.
    QCOMPARE(screen->titleLabel()->y(), screen->pictureLabel()->geometry().bottom() + 1 + 60);
    QCOMPARE(screen->titleLabel()->x(), 25);
    QCOMPARE(screen->titleLabel()->width(), 450);
    QCOMPARE(screen->messageLabel()->y() - screen->titleLabel()->geometry().bottom() - 1, 20);
  }
};

// The moc file has to be included below because the class with Q_OBJECT is declared in this source
// file; without it the test slots have no meta-object code.
QTEST_MAIN(RouterScreensTest)
#include "router_screens_test.moc"
