#pragma once
// The route table as the program sets it up, in the registry, and a window like the program's
// whose content is the router's stack of screens.

#include <QStackedWidget>

#include <functional>
#include <memory>

#include "client/route_screens.h"
#include "reusables/media_size.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

namespace quelmor::test {

// Registers the router, made on first use with the program's route screens; `adjust` may then
// replace some of them.
inline void registerRoutedAppRouter(std::function<void(AppRouter&)> adjust = {}) {
  locator().registerLazySingleton<AppRouter>([adjust] {
    auto router = std::make_unique<AppRouter>();
    registerRouteScreens(*router);
    if (adjust) adjust(*router);
    return router;
  });
}

// A 500 x 700 window showing the router's stack, shown (the caller waits for it to be exposed).
inline std::unique_ptr<QStackedWidget> showRouterWindow(AppRouter& router) {
  auto window = std::make_unique<QStackedWidget>();
  window->setFixedSize(kWindowWidth, kWindowHeight);
  setContentAreaWindow(window.get());
  router.attach(window.get());
  window->show();
  return window;
}

}  // namespace quelmor::test
