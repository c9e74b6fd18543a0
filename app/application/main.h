#pragma once
// The application's entry: prepares, in a fixed order, everything the screens rely on and shows
// the window with the root view.
//
//  1. the user-interface binding (a QApplication must exist)
//  2. the environment file ".env" from the asset root (missing or empty: start-up fails)
//  3. AppEnviroment.setUpEnv (baseApiUrl)
//  4. setUpLocator (the service registry)
//  5. the system proxy setting, and
//  6. the process-wide proxy override when there is one (developer log lines below)
//  7. DatabaseService.opendb (the record store holds its one record afterwards)
//  8. the window
//  9. the window options (500 x 700 fixed, centred on the display holding the mouse pointer,
//     title "Di Verar"); the window is shown and focused once the event loop runs
// 10. the root view MyApp
//
// Start-up handles no failure itself: a failing step throws StartupFailure, naming the step and
// saying what failed in words for the user, and the later steps do not run.

#include "quelmor_app_export.h"

#include <QLoggingCategory>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quelmor {

QUELMOR_APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcStartup)

    enum class StartupStep {
      binding,
      environmentFile,
      environment,
      serviceRegistry,
      systemProxy,
      recordStore,
      window,
      windowOptions,
      rootView,
    };

QUELMOR_APP_EXPORT const char* startupStepName(StartupStep step);

class QUELMOR_APP_EXPORT StartupFailure : public std::runtime_error {
 public:
  StartupFailure(StartupStep step, const std::string& message)
      : std::runtime_error(message), step_(step) {}
  StartupStep step() const { return step_; }

 private:
  StartupStep step_;
};

class AppWindow;

struct StartupOptions {
  // The directory holding ".env" and "assets/..."; empty keeps the asset loader's current root.
  std::filesystem::path assetRoot;
  // Opens the record store; empty means DatabaseService.opendb on the registry's instance.
  std::function<void()> openRecordStore;
  // Told after each step has completed (diagnostics and tests).
  std::function<void(StartupStep)> afterStep;
  // Applies the window options (step 9) through the platform's window facility; empty applies
  // them to the window itself, as a top-level window of this process.
  std::function<void(AppWindow&)> applyWindowOptions;
};

// The program's one window; its size is the content area of the size rule.
class QUELMOR_APP_EXPORT AppWindow : public QWidget {
  Q_OBJECT

 public:
  AppWindow();

  static constexpr const char* kTitle = "Di Verar";
};

// Runs start-up and returns the window, which the caller keeps for the life of the process.
// Throws StartupFailure.
QUELMOR_APP_EXPORT std::unique_ptr<AppWindow> main(const StartupOptions& options = {});

// Places a window's frame centred in the available area of the display that holds the mouse
// pointer (the primary display when none does).
QUELMOR_APP_EXPORT void centreOnPointerScreen(QWidget* window);

}  // namespace quelmor
