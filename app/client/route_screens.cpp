/*
 * Fills the router's table by tying each route type to a lambda that creates its screen. The
 * lambdas return a bare pointer to a new screen with no parent, so whoever runs a builder must
 * take ownership of the result. A route left out here gets no builder from this function.
 */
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
  router.setScreenBuilder<EntryPointRoute>([] { return new EntryPointScreen(); });
  router.setScreenBuilder<LandingRoute>([] { return new LandingScreen(); });
  router.setScreenBuilder<ErrorRoute>([] { return new ErrorScreen(); });
  router.setScreenBuilder<ActivateRoute>([] { return new activate::ActivateScreen(); });
  router.setScreenBuilder<SetPinRoute>([] { return new setpin::SetPinScreen(); });
  router.setScreenBuilder<LoginRoute>([] { return new login::LoginScreen(); });
  // The route's arguments reach the screen through its constructor, as with the update route
  // below.
  router.setScreenBuilder<HomeRoute>(
      [](const HomeRouteArgs& args) { return new home::HomeScreen(args.authcode); });
  router.setScreenBuilder<AppUpdateRoute>([](const AppUpdateRouteArgs& args) {
    return new update::AppUpdateScreen(args.isForceUpdate);
  });
}

}  // namespace quelmor
