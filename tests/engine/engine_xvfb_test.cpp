// The engine interface's Qt implementation on a real X11 display: a plain X11 window plays the
// host's top-level window, the view controller's native window is made its child, and the test
// checks the first-frame callback, a forced redraw, resizing, the window options sent to the
// window-control channel, and destruction. Runs under Xvfb (engine_xvfb_test.sh).

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <X11/Xlib.h>

#include <nlohmann/json.hpp>

#include "application/app.h"
#include "application/main.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "platform/engine/quelmor_engine.h"
#include "shell/platform/app_lifecycle.h"
#include "shell/platform/application_closer.h"
#include "shell_test_support.h"

namespace {

// The host's part: an X11 top-level window of its own on the same display as Qt.
class X11HostWindow {
 public:
  X11HostWindow(int width, int height) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, width, height, 0,
                                  0, WhitePixel(display_, DefaultScreen(display_)));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~X11HostWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool valid() const { return display_ != nullptr; }
  ::Window window() const { return window_; }

  // What the host does with the view: make it its child content filling the client area.
  void adopt(QuelmorNativeWindow view, int width, int height) {
    XReparentWindow(display_, static_cast<::Window>(view), window_, 0, 0);
    XMoveResizeWindow(display_, static_cast<::Window>(view), 0, 0, width, height);
    XSync(display_, False);
  }
  void resizeChild(QuelmorNativeWindow view, int width, int height) {
    XResizeWindow(display_, static_cast<::Window>(view), width, height);
    XSync(display_, False);
  }
  ::Window parentOf(QuelmorNativeWindow view) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, static_cast<::Window>(view), &root, &parent, &children, &count)) {
      return 0;
    }
    if (children) XFree(children);
    return parent;
  }
  // Whether the X server still knows the window (a destroyed one answers BadWindow).
  bool exists(QuelmorNativeWindow view) {
    XSync(display_, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display_, static_cast<::Window>(view), &attributes);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return found != 0;
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

struct FrameCounter {
  int calls = 0;
  static void onFrame(void* self) { ++static_cast<FrameCounter*>(self)->calls; }
};

// A stand-in for the window-control plug-in: records the messages on its channel.
struct WindowControlRecorder {
  std::vector<nlohmann::json> messages;
  static void handle(const char*, const uint8_t* message, size_t size, QuelmorReplyRef reply,
                     void* self) {
    static_cast<WindowControlRecorder*>(self)->messages.push_back(
        nlohmann::json::parse(message, message + size));
    static const char ok[] = R"({"ok":true})";
    QuelmorMessengerRespond(reply, reinterpret_cast<const uint8_t*>(ok), sizeof(ok) - 1);
  }
};

QuelmorProject projectFor(const std::string& assets) {
  static std::string keep;
  keep = assets;
  QuelmorProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = keep.c_str();
  project.icu_data_path = "data/icudtl.dat";
  project.application_library_path = "data/app.so";
  return project;
}

QWidget* rootOf(QuelmorViewControllerRef controller) {
  const auto id =
      static_cast<WId>(QuelmorViewGetNativeWindow(QuelmorViewControllerGetView(controller)));
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->internalWinId() == id) return widget;
  }
  return nullptr;
}

}  // namespace

class EngineXvfbTest : public QObject {
  Q_OBJECT

 private slots:
  void theApplicationDrawsItsFirstFrameInsideTheHostWindow() {
    quelmor::test::TempHome home;
    quelmor::test::TempAssetRoot assets(std::string("prod_base_url=https://127.0.0.1:9/\n"));
    QuelmorProject project = projectFor(assets.path().string());
    QuelmorEngineRef engine = QuelmorEngineCreate(&project);
    QVERIFY(engine);
    QVERIFY2(qobject_cast<QApplication*>(QCoreApplication::instance()),
             "the engine made the process's Qt application");

    X11HostWindow host(800, 600);
    QVERIFY(host.valid());
    WindowControlRecorder windowControl;
    QuelmorMessengerSetHandler(QuelmorEngineGetMessenger(engine), "quelmor/window_control",
                               &WindowControlRecorder::handle, &windowControl);

    QuelmorViewControllerRef controller = QuelmorViewControllerCreate(640, 480, engine);
    QVERIFY(controller);
    QCOMPARE(QuelmorViewControllerGetEngine(controller), engine);
    QuelmorNativeWindow view = QuelmorViewGetNativeWindow(QuelmorViewControllerGetView(controller));
    QVERIFY(view != 0);
    QVERIFY2(host.parentOf(view) != host.window(), "not the host's child before it adopts it");

    host.adopt(view, 640, 480);
    FrameCounter frames;
    QuelmorEngineSetNextFrameCallback(engine, &FrameCounter::onFrame, &frames);
    QuelmorViewControllerForceRedraw(controller);
    QVERIFY(QTest::qWaitFor([&] { return frames.calls > 0; }, 20000));
    QCOMPARE(frames.calls, 1);
    QCOMPARE(host.parentOf(view), host.window());

    // The application's own start-up ran inside the view: the root view with the landing screen
    // of a first run, and the window options went to the window-control channel.
    QWidget* root = rootOf(controller);
    QVERIFY(root);
    QVERIFY(qobject_cast<quelmor::AppWindow*>(root));
    QVERIFY(root->findChild<quelmor::MyApp*>());
    QVERIFY(QTest::qWaitFor([&] { return windowControl.messages.size() >= 3; }, 5000));
    QCOMPARE(windowControl.messages[0].dump(), nlohmann::json({{"method", "applyOptions"},
                                                               {"width", 500},
                                                               {"height", 700},
                                                               {"title", "Di Verar"},
                                                               {"resizable", false}})
                                                   .dump());
    QCOMPARE(windowControl.messages[1]["method"].get<std::string>(), std::string("show"));
    QCOMPARE(windowControl.messages[2]["method"].get<std::string>(), std::string("focus"));

    if (const QByteArray shot = qgetenv("QUELMOR_ENGINE_SHOT"); !shot.isEmpty()) {
      QGuiApplication::primaryScreen()->grabWindow(host.window()).save(QString::fromUtf8(shot));
    }

    // The callback is one-shot: another frame without a new callback leaves it alone.
    QuelmorViewControllerForceRedraw(controller);
    QTest::qWait(100);
    QCOMPARE(frames.calls, 1);

    // Resizing the view (as the host does on WM_SIZE) resizes the application's root.
    host.resizeChild(view, 500, 700);
    QVERIFY(QTest::qWaitFor([&] { return root->size() == QSize(500, 700); }, 5000));

    QPointer<QWidget> watched = root;
    QuelmorViewControllerDestroy(controller);
    QVERIFY(watched.isNull());
    // Qt's own connection to the display sends the destruction when the event loop next runs.
    QVERIFY2(QTest::qWaitFor([&] { return !host.exists(view); }, 5000),
             "the view's window is gone with the controller");
  }

  void aForcedRedrawDrawsAFrameEvenWhenNothingChanged() {
    quelmor::engine::setEngineEntry([](QuelmorEngineState&) {
      auto root = std::make_unique<QWidget>();
      new QLabel(QStringLiteral("still"), root.get());
      return root;
    });
    QuelmorProject project = projectFor("assets");
    QuelmorEngineRef engine = QuelmorEngineCreate(&project);
    QuelmorViewControllerRef controller = QuelmorViewControllerCreate(300, 200, engine);
    QVERIFY(controller);
    X11HostWindow host(300, 200);
    QuelmorNativeWindow view = QuelmorViewGetNativeWindow(QuelmorViewControllerGetView(controller));
    host.adopt(view, 300, 200);

    FrameCounter first;
    QuelmorEngineSetNextFrameCallback(engine, &FrameCounter::onFrame, &first);
    QVERIFY(QTest::qWaitFor([&] { return first.calls == 1; }, 20000));
    // Settle: no frame is pending any more.
    QTest::qWait(200);

    FrameCounter second;
    QuelmorEngineSetNextFrameCallback(engine, &FrameCounter::onFrame, &second);
    QTest::qWait(200);
    QCOMPARE(second.calls, 0);  // nothing changed, so no frame came
    QuelmorViewControllerForceRedraw(controller);
    QVERIFY(QTest::qWaitFor([&] { return second.calls == 1; }, 5000));

    QuelmorViewControllerDestroy(controller);
    quelmor::engine::setEngineEntry(nullptr);
  }

  void aViewThatCannotBeMadeAnswersNoControllerAndEndsTheEngine() {
    quelmor::engine::setEngineEntry([](QuelmorEngineState&) { return std::unique_ptr<QWidget>(); });
    QuelmorProject project = projectFor("assets");
    QuelmorEngineRef engine = QuelmorEngineCreate(&project);
    QVERIFY(engine);
    QCOMPARE(QuelmorViewControllerCreate(300, 200, engine), nullptr);
    quelmor::engine::setEngineEntry(nullptr);
    QCOMPARE(QuelmorEngineCreate(nullptr), nullptr);
  }

  void closingTheApplicationAsksTheHostToCloseItsWindow() {
    quelmor::engine::setEngineEntry(
        [](QuelmorEngineState&) { return std::make_unique<QWidget>(); });
    QuelmorProject project = projectFor("assets");
    QuelmorEngineRef engine = QuelmorEngineCreate(&project);
    WindowControlRecorder windowControl;
    QuelmorMessengerSetHandler(QuelmorEngineGetMessenger(engine), "quelmor/window_control",
                               &WindowControlRecorder::handle, &windowControl);
    QuelmorViewControllerRef controller = QuelmorViewControllerCreate(300, 200, engine);
    QVERIFY(controller);
    QWidget* root = rootOf(controller);
    QVERIFY(root);
    root->show();

    quelmor::closeApplication();
    QCOMPARE(windowControl.messages.size(), size_t{1});
    QCOMPARE(windowControl.messages[0].dump(), std::string(R"({"method":"close"})"));
    QVERIFY2(root->isVisible(), "the host closes its window; the engine closes nothing itself");

    // Without a view the application closes Qt's own windows again (the Linux host).
    QuelmorViewControllerDestroy(controller);
    quelmor::engine::setEngineEntry(nullptr);
    QWidget plain;
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    quelmor::closeApplication();
    QCOMPARE(windowControl.messages.size(), size_t{1});
    QVERIFY(!plain.isVisible());
  }

  void minimisingTheHostWindowPausesTheApplicationOnce() {
    quelmor::engine::setEngineEntry(
        [](QuelmorEngineState&) { return std::make_unique<QWidget>(); });
    QuelmorProject project = projectFor("assets");
    QuelmorViewControllerRef controller =
        QuelmorViewControllerCreate(300, 200, QuelmorEngineCreate(&project));
    QVERIFY(controller);
    int pauses = 0;
    auto connection = QObject::connect(&quelmor::AppLifecycle::instance(),
                                       &quelmor::AppLifecycle::paused, [&] { ++pauses; });
    // The host's window messages as Win32 numbers: WM_SIZE with SIZE_MINIMIZED / SIZE_RESTORED,
    // and WM_MOVE (0x0003) whose wparam happens to be 1.
    struct Offer {
      uint32_t message;
      uintptr_t wparam;
      int pausesAfter;
    };
    const Offer offers[] = {{0x0005, 0, 0}, {0x0003, 1, 0}, {0x0005, 1, 1},
                            {0x0005, 1, 1}, {0x0005, 0, 1}, {0x0005, 1, 2}};
    for (const Offer& offer : offers) {
      QuelmorWindowMessage message{1, offer.message, offer.wparam, 0};
      intptr_t result = 0;
      QCOMPARE(QuelmorViewControllerHandleTopLevelWindowMessage(controller, &message, &result), 0);
      QCOMPARE(pauses, offer.pausesAfter);
    }
    QObject::disconnect(connection);
    // Leave the lifecycle as a restored window, for the tests after this one.
    QuelmorWindowMessage restored{1, 0x0005, 0, 0};
    QuelmorViewControllerHandleTopLevelWindowMessage(controller, &restored, nullptr);
    QuelmorViewControllerDestroy(controller);
    quelmor::engine::setEngineEntry(nullptr);
  }

  void projectPathsResolveAgainstTheExecutableFolder() {
    QuelmorProject project = projectFor("data\\resources");
    const char* arguments[] = {"one", ""};
    project.argument_count = 2;
    project.arguments = arguments;
    QuelmorEngineRef engine = QuelmorEngineCreate(&project);
    QVERIFY(engine);
    const auto& launch = engine->launch;
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    QCOMPARE(launch.assetsFolder.string(), folder + "/data/resources");
    QCOMPARE(launch.applicationLibrary.string(), folder + "/data/app.so");
    QCOMPARE(launch.arguments, (std::vector<std::string>{"one", ""}));
    QuelmorEngineDestroy(engine);

    // Letters beyond ASCII arrive as UTF-8 and name the same folder.
    QuelmorProject accented = projectFor("donn\u00e9es/\u0416");
    engine = QuelmorEngineCreate(&accented);
    QVERIFY(engine);
    QCOMPARE(QString::fromStdU16String(engine->launch.assetsFolder.u16string()),
             QCoreApplication::applicationDirPath() + QString::fromUtf8("/donn\u00e9es/\u0416"));
    QuelmorEngineDestroy(engine);
  }
};

int main(int argc, char** argv) {
  // No QApplication here: the engine makes the process's one, as it does under the host.
  EngineXvfbTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "engine_xvfb_test.moc"
