#pragma once
// Arguments of the routes that take input, and the named routes the screens navigate to.

#include <QString>

#include <optional>
#include <variant>

namespace quelmor {

// Handed to the home screen: the body text of the successful login answer.
struct HomeRouteArgs {
  std::optional<QString> key;  // optional view key; the program never sets it
  QString authcode;

  // Equal when the auth codes are equal (the key does not count).
  bool operator==(const HomeRouteArgs& other) const { return authcode == other.authcode; }
};

// Handed to the update screen: whether the service demands the update (true) or the user accepted
// an offered one (false).
struct AppUpdateRouteArgs {
  std::optional<QString> key;  // optional view key; the program never sets it
  bool isForceUpdate = false;

  bool operator==(const AppUpdateRouteArgs& other) const {
    return isForceUpdate == other.isForceUpdate;
  }
};

using RouteArgs = std::variant<std::monostate, HomeRouteArgs, AppUpdateRouteArgs>;

// A route to navigate to: its name and, for routes that take input, its arguments.
class PageRouteInfo {
 public:
  explicit PageRouteInfo(QString name, RouteArgs args = {})
      : name_(std::move(name)), args_(std::move(args)) {}

  const QString& name() const { return name_; }
  const RouteArgs& args() const { return args_; }

 private:
  QString name_;
  RouteArgs args_;
};

// Each route names the arguments it takes (`Args`, std::monostate for none); the initial one says
// so (`kInitial`). The router's table is made from AllRoutes, so a new route is its struct here,
// its entry in AllRoutes (and its arguments' type in RouteArgs), and its screen in
// client/route_screens.cpp.
struct EntryPointRoute : PageRouteInfo {
  static constexpr const char* kName = "EntryPointRoute";
  static constexpr bool kInitial = true;
  using Args = std::monostate;
  EntryPointRoute() : PageRouteInfo(kName) {}
};
struct LandingRoute : PageRouteInfo {
  static constexpr const char* kName = "LandingRoute";
  using Args = std::monostate;
  LandingRoute() : PageRouteInfo(kName) {}
};
struct HomeRoute : PageRouteInfo {
  static constexpr const char* kName = "HomeRoute";
  using Args = HomeRouteArgs;
  explicit HomeRoute(QString authcode, std::optional<QString> key = std::nullopt)
      : PageRouteInfo(kName, HomeRouteArgs{std::move(key), std::move(authcode)}) {}
};
struct ActivateRoute : PageRouteInfo {
  static constexpr const char* kName = "ActivateRoute";
  using Args = std::monostate;
  ActivateRoute() : PageRouteInfo(kName) {}
};
struct SetPinRoute : PageRouteInfo {
  static constexpr const char* kName = "SetPinRoute";
  using Args = std::monostate;
  SetPinRoute() : PageRouteInfo(kName) {}
};
struct LoginRoute : PageRouteInfo {
  static constexpr const char* kName = "LoginRoute";
  using Args = std::monostate;
  LoginRoute() : PageRouteInfo(kName) {}
};
struct ErrorRoute : PageRouteInfo {
  static constexpr const char* kName = "ErrorRoute";
  using Args = std::monostate;
  ErrorRoute() : PageRouteInfo(kName) {}
};
struct AppUpdateRoute : PageRouteInfo {
  static constexpr const char* kName = "AppUpdateRoute";
  using Args = AppUpdateRouteArgs;
  explicit AppUpdateRoute(bool isForceUpdate, std::optional<QString> key = std::nullopt)
      : PageRouteInfo(kName, AppUpdateRouteArgs{std::move(key), isForceUpdate}) {}
};

template <typename... Routes>
struct RouteList {};
// Every route in table order.
using AllRoutes = RouteList<EntryPointRoute, LandingRoute, HomeRoute, ActivateRoute, SetPinRoute,
                            LoginRoute, ErrorRoute, AppUpdateRoute>;

}  // namespace quelmor
