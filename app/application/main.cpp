#include "application/main.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "application/app.h"
#include "application/diagnostic_logging.h"
#include "application/locator_setup.h"
#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/proxy/proxy_helper.h"
#include "protocol/services/database_services.h"
#include "reusables/media_size.h"
#include "shell/locator/locator.h"
#include "transport/proxy_aware_http_overrides.h"

namespace quelmor {

Q_LOGGING_CATEGORY(lcStartup, "quelmor.startup")

const char* startupStepName(StartupStep step) {
  switch (step) {
    case StartupStep::binding:
      return "binding";
    case StartupStep::environmentFile:
      return "environmentFile";
    case StartupStep::environment:
      return "environment";
    case StartupStep::serviceRegistry:
      return "serviceRegistry";
    case StartupStep::systemProxy:
      return "systemProxy";
    case StartupStep::recordStore:
      return "recordStore";
    case StartupStep::window:
      return "window";
    case StartupStep::windowOptions:
      return "windowOptions";
    case StartupStep::rootView:
      return "rootView";
  }
  return "unknown";
}

AppWindow::AppWindow() {
  setObjectName(QStringLiteral("appWindow"));
  setWindowTitle(QString::fromUtf8(kTitle));
}

void centreOnPointerScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // move() places the frame of a top-level window. Before the window is shown its frame is not
  // known and equals the client area; the show handler centres it again with the real frame.
  QRect placed(QPoint(0, 0), window->frameGeometry().size());
  placed.moveCenter(screen->availableGeometry().center());
  window->move(placed.topLeft());
}

namespace {

std::string environmentFileFailure(const std::filesystem::path& root) {
  std::error_code error;
  if (!std::filesystem::exists(root / ".env", error)) {
    return "The environment file \".env\" is missing (looked in " + root.string() + ").";
  }
  return "The environment file \".env\" could not be read (in " + root.string() + ").";
}

void applyWindowOptions(AppWindow& window) {
  // Leave full screen, un-maximise and restore before applying the fixed settings.
  window.setWindowState(Qt::WindowNoState);
  window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  window.setFixedSize(kWindowWidth, kWindowHeight);
  window.setWindowTitle(QString::fromUtf8(AppWindow::kTitle));
  centreOnPointerScreen(&window);

  // The show and focus happen when the event loop is ready; start-up does not wait for them.
  QTimer::singleShot(0, &window, [window = &window] {
    window->show();
    centreOnPointerScreen(window);
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
  });
}

}  // namespace

std::unique_ptr<AppWindow> main(const StartupOptions& options) {
  auto done = [&options](StartupStep step) {
    if (options.afterStep) options.afterStep(step);
  };

  // The help desk's diagnostic log, when switched on, copies the developer log from here on.
  startDiagnosticLogging();

  // 1. The user-interface binding.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw StartupFailure(StartupStep::binding, "The user interface could not be initialised.");
  }
  done(StartupStep::binding);

  // 2. The environment file.
  AssetLoader& assets = AssetLoader::instance();
  if (!options.assetRoot.empty()) assets.setRoot(options.assetRoot);
  try {
    DotEnv::load(".env");
  } catch (const EnvFileError&) {
    throw StartupFailure(
        StartupStep::environmentFile,
        "The environment file \".env\" is empty (in " + assets.root().string() + ").");
  } catch (const AssetError&) {
    throw StartupFailure(StartupStep::environmentFile, environmentFileFailure(assets.root()));
  }
  done(StartupStep::environmentFile);

  // 3. The base address of the token service.
  AppEnviroment::setUpEnv();
  done(StartupStep::environment);

  // 4. The service registry.
  try {
    setUpLocator();
  } catch (const std::exception& e) {
    throw StartupFailure(StartupStep::serviceRegistry,
                         std::string("The services could not be registered: ") + e.what());
  }
  done(StartupStep::serviceRegistry);

  // 5 and 6. The system proxy for the token service's address (its per-scheme entry, bypass
  // list or automatic configuration decide), applied to every HTTP client created from now on.
  std::optional<ProxySettings> proxy =
      ProxyHelper::instance()->getProxySettings(AppEnviroment::baseApiUrl());
  if (!proxy || proxy->host.empty() || proxy->port.empty()) {
    qCInfo(lcStartup).noquote() << "No system proxy detected. Running without proxy.";
  } else {
    const QString host = QString::fromStdString(proxy->host);
    const QString port = QString::fromStdString(proxy->port);
    ProxyAwareHttpOverrides::install(ProxyAwareHttpOverrides(host, port));
    qCInfo(lcStartup).noquote() << "Proxy settings detected and applied: " + host + ":" + port;
  }
  done(StartupStep::systemProxy);

  // 7. The record store.
  try {
    if (options.openRecordStore) {
      options.openRecordStore();
    } else {
      locator().get<DatabaseService>().opendb();
    }
  } catch (const std::exception& e) {
    throw StartupFailure(StartupStep::recordStore,
                         std::string("The token record store could not be opened: ") + e.what());
  }
  done(StartupStep::recordStore);

  // 8. The window.
  auto window = std::make_unique<AppWindow>();
  setContentAreaWindow(window.get());
  done(StartupStep::window);

  // 9. The window options; showing follows without start-up waiting for it.
  if (options.applyWindowOptions) {
    options.applyWindowOptions(*window);
  } else {
    applyWindowOptions(*window);
  }
  done(StartupStep::windowOptions);

  // 10. The root view.
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new MyApp(window.get()));
  done(StartupStep::rootView);
  return window;
}

}  // namespace quelmor
