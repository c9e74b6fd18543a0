#include "client/route_screens.h"

#include "client/activation/activate/activate_screen.h"
#include "client/activation/set_pin/set_pin_screen.h"
#include "client/app_update/app_update_screen.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/error/error_screen.h"
#include "client/home/home_screen.h"
#include "client/landing/landing_screen.h"
#include "client/login/login_screen.h"
#include "shell/routes/app_router.h"

namespace quelmor {

void registerRouteScreens(AppRouter& router) {
  router.setScreenBuilder(EntryPointRoute::kName,
                          [](const RouteArgs&) { return new EntryPointScreen(); });
  router.setScreenBuilder(LandingRoute::kName, [](const RouteArgs&) { return new LandingScreen(); });
  router.setScreenBuilder(ErrorRoute::kName, [](const RouteArgs&) { return new ErrorScreen(); });
  router.setScreenBuilder(ActivateRoute::kName,
                          [](const RouteArgs&) { return new activate::ActivateScreen(); });
  router.setScreenBuilder(SetPinRoute::kName,
                          [](const RouteArgs&) { return new setpin::SetPinScreen(); });
  router.setScreenBuilder(LoginRoute::kName,
                          [](const RouteArgs&) { return new login::LoginScreen(); });
  router.setScreenBuilder(HomeRoute::kName, [](const RouteArgs& args) {
    return new home::HomeScreen(std::get<HomeRouteArgs>(args).authcode);
  });
  router.setScreenBuilder(AppUpdateRoute::kName, [](const RouteArgs& args) {
    return new update::AppUpdateScreen(std::get<AppUpdateRouteArgs>(args).isForceUpdate);
  });
}

}  // namespace quelmor
