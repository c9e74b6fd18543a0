// The engine interface implemented with Qt's cross-platform API. The view is the root widget's
// own native window: it is created inside a never-shown parking window and drawn there, and the
// host gives it its real parent. Qt's event dispatcher is driven by the host's message loop (on
// Windows Qt's events travel as messages of the thread's queue).

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <exception>

#include "base/openssl_start.h"
#include "engine/engine_state.h"
#include "engine/first_frame_watcher.h"
#include "engine/host_window_messages.h"
#include "engine/monitor_dpi.h"
#include "shell/platform/app_lifecycle.h"
#include "shell/platform/application_closer.h"

namespace {

using quelmor::engine::EngineLaunch;
using quelmor::engine::FirstFrameWatcher;

// The Qt application of the process, made on first use when the host has none; it lives until
// the process ends, like the engine's other process-wide state. OpenSSL is started without a
// configuration file first, before Qt (its TLS back-end included) can touch it.
void ensureApplication() {
  quelmor::startOpenSslWithoutConfiguration();
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quelmor";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quelmor"));
  QApplication::setOrganizationName(QStringLiteral("Norvane"));
}

// A project path: separators of either kind, relative to the executable's folder. The path is
// made from UTF-16, so that on Windows it holds the same letters as the UTF-8 text (a narrow
// string would be read in the ANSI code page).
std::filesystem::path resolve(const char* path) {
  if (!path || !*path) return {};
  QString text = QDir::fromNativeSeparators(QString::fromUtf8(path)).replace('\\', '/');
  if (QDir::isRelativePath(text)) text = QCoreApplication::applicationDirPath() + '/' + text;
  return std::filesystem::path(QDir::cleanPath(text).toStdU16String());
}

double devicePixelRatio() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

void reportStartFailure(const char* reason) {
  std::fprintf(stderr, "quelmor could not start: %s\n", reason);
  std::fflush(stderr);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("quelmor"),
                  QStringLiteral("quelmor could not start."), QMessageBox::Ok);
  box.setInformativeText(QString::fromUtf8(reason));
  box.exec();
}

}  // namespace

extern "C" {

QuelmorEngineRef QuelmorEngineCreate(const QuelmorProject* project) {
  if (!project || project->struct_size < sizeof(QuelmorProject)) return nullptr;
  try {
    ensureApplication();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quelmor could not start: %s\n", failure.what());
    return nullptr;
  }
  auto engine = std::make_unique<QuelmorEngineState>();
  EngineLaunch& launch = engine->launch;
  launch.assetsFolder = resolve(project->assets_path);
  launch.icuDataFile = resolve(project->icu_data_path);
  launch.applicationLibrary = resolve(project->application_library_path);
  for (int i = 0; i < project->argument_count; ++i) {
    launch.arguments.emplace_back(project->arguments[i] ? project->arguments[i] : "");
  }
  return engine.release();
}

void QuelmorEngineDestroy(QuelmorEngineRef engine) { delete engine; }

QuelmorMessengerRef QuelmorEngineGetMessenger(QuelmorEngineRef engine) {
  return engine ? &engine->messenger : nullptr;
}

QuelmorPluginRegistrarRef QuelmorEngineGetRegistrarForPlugin(QuelmorEngineRef engine,
                                                             const char* plugin_name) {
  if (!engine || !plugin_name) return nullptr;
  engine->registrars.push_back(std::make_unique<QuelmorPluginRegistrarState>(
      QuelmorPluginRegistrarState{engine, plugin_name}));
  return engine->registrars.back().get();
}

QuelmorViewControllerRef QuelmorViewControllerCreate(int width, int height,
                                                     QuelmorEngineRef engine) {
  if (!engine) return nullptr;
  auto controller = std::make_unique<QuelmorViewControllerState>();
  controller->engine.reset(engine);
  if (width <= 0 || height <= 0) return nullptr;

  try {
    controller->root = quelmor::engine::engineEntry()(*engine);
  } catch (const std::exception& failure) {
    reportStartFailure(failure.what());
    return nullptr;
  } catch (...) {
    reportStartFailure("An unexpected error stopped the start.");
    return nullptr;
  }
  if (!controller->root) return nullptr;
  QWidget* root = controller->root.get();

  controller->parking = std::make_unique<QWindow>();
  controller->parking->create();
  root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  root->setAttribute(Qt::WA_NativeWindow);
  const double ratio = devicePixelRatio();
  root->resize(qRound(width / ratio), qRound(height / ratio));
  root->winId();
  root->windowHandle()->setParent(controller->parking.get());
  root->show();

  controller->frames = std::make_unique<FirstFrameWatcher>(root);
  controller->frames->setParent(nullptr);  // owned by the controller, not by the widget
  controller->view.root = root;
  engine->view = &controller->view;
  engine->frames = controller->frames.get();
  // The host owns the top-level window: closing the application means asking it to close that
  // window (its window-control plug-in), which ends the host's message loop.
  quelmor::setApplicationCloser([engine] {
    if (!quelmor::engine::sendToChannel(*engine, "quelmor/window_control",
                                        R"({"method":"close"})")) {
      std::fputs("quelmor: no window-control plug-in to close the window\n", stderr);
      QApplication::closeAllWindows();
    }
  });
  return controller.release();
}

void QuelmorViewControllerDestroy(QuelmorViewControllerRef controller) {
  if (!controller) return;
  quelmor::setApplicationCloser(nullptr);
  controller->engine->frames = nullptr;
  controller->engine->view = nullptr;
  controller->frames.reset();
  controller->root.reset();
  controller->parking.reset();
  delete controller;
}

QuelmorEngineRef QuelmorViewControllerGetEngine(QuelmorViewControllerRef controller) {
  return controller ? controller->engine.get() : nullptr;
}

QuelmorViewRef QuelmorViewControllerGetView(QuelmorViewControllerRef controller) {
  return controller && controller->view.root ? &controller->view : nullptr;
}

void QuelmorViewControllerForceRedraw(QuelmorViewControllerRef controller) {
  if (controller && controller->frames) controller->frames->forceRedraw();
}

int QuelmorViewControllerHandleTopLevelWindowMessage(QuelmorViewControllerRef,
                                                     const QuelmorWindowMessage* message,
                                                     intptr_t*) {
  // Qt receives the messages of its own windows. Of the host's window it needs only whether it
  // was minimised (the application pauses); the host handles every message itself.
  if (!message) return 0;
  if (const auto minimised = quelmor::engine::minimisedStateOf(*message)) {
    quelmor::AppLifecycle::instance().reportHostWindowMinimised(*minimised);
  }
  return 0;
}

QuelmorNativeWindow QuelmorViewGetNativeWindow(QuelmorViewRef view) {
  if (!view || !view->root) return 0;
  return static_cast<QuelmorNativeWindow>(view->root->winId());
}

void QuelmorEngineSetNextFrameCallback(QuelmorEngineRef engine, QuelmorVoidCallback callback,
                                       void* user_data) {
  if (engine && engine->frames) engine->frames->setNextFrameCallback(callback, user_data);
}

void QuelmorEngineReloadSystemFonts(QuelmorEngineRef engine) {
  if (!engine) return;
  // Setting the application font again makes every widget resolve its font anew.
  QApplication::setFont(QApplication::font());
  if (engine->view && engine->view->root) engine->view->root->update();
}

unsigned QuelmorEngineGetDpiForMonitor(QuelmorNativeMonitor monitor) {
  try {
    ensureApplication();
  } catch (const std::exception&) {
    return 96;  // the engine cannot start; the host's own default
  }
  return quelmor::engine::dpiForMonitor(monitor);
}

void QuelmorEngineResyncOutputStreams(void) {
  // Qt writes its messages through the C runtime's standard error, which the host has already
  // reopened; nothing of the engine's own caches a stream.
}

void QuelmorMessengerSetHandler(QuelmorMessengerRef messenger, const char* channel,
                                QuelmorMessageHandler handler, void* user_data) {
  if (!messenger || !channel) return;
  if (handler) {
    messenger->handlers[channel] = {handler, user_data};
  } else {
    messenger->handlers.erase(channel);
  }
}

int QuelmorMessengerSend(QuelmorMessengerRef messenger, const char* channel, const uint8_t* message,
                         size_t size, QuelmorReplyHandler on_reply, void* user_data) {
  if (!messenger || !channel) return 0;
  auto found = messenger->handlers.find(channel);
  if (found == messenger->handlers.end()) return 0;
  QuelmorReplyState reply;
  found->second.function(channel, message, size, &reply, found->second.user_data);
  if (on_reply) {
    on_reply(reinterpret_cast<const uint8_t*>(reply.data.data()), reply.data.size(), user_data);
  }
  return 1;
}

void QuelmorMessengerRespond(QuelmorReplyRef reply, const uint8_t* data, size_t size) {
  if (!reply || reply->answered) return;
  reply->answered = true;
  reply->data.assign(reinterpret_cast<const char*>(data), size);
}

QuelmorMessengerRef QuelmorPluginRegistrarGetMessenger(QuelmorPluginRegistrarRef registrar) {
  return registrar ? &registrar->engine->messenger : nullptr;
}

QuelmorViewRef QuelmorPluginRegistrarGetView(QuelmorPluginRegistrarRef registrar) {
  return registrar ? registrar->engine->view : nullptr;
}

}  // extern "C"
