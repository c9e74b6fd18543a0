#include "client/route_screens.h"

#include "client/app_update/app_update_screen.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/error/error_screen.h"
#include "client/landing/landing_screen.h"
#include "core/routes/app_router.h"

namespace quelmor {

void registerRouteScreens(AppRouter& router) {
  router.setScreenBuilder(EntryPointRoute::kName,
                          [](const RouteArgs&) { return new EntryPointScreen(); });
  router.setScreenBuilder(LandingRoute::kName, [](const RouteArgs&) { return new LandingScreen(); });
  router.setScreenBuilder(ErrorRoute::kName, [](const RouteArgs&) { return new ErrorScreen(); });
  router.setScreenBuilder(AppUpdateRoute::kName, [](const RouteArgs& args) {
    return new AppUpdateScreen(std::get<AppUpdateRouteArgs>(args).isForceUpdate);
  });
}

}  // namespace quelmor
