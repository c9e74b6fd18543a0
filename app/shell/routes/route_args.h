#pragma once
// Arguments of the routes that take input, and the named routes the screens navigate to.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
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

// A route's name, given to NamedRoute as a string literal.
template <std::size_t N>
struct RouteName {
  // Implicit, so that NamedRoute<"HomeRoute", ...> reads as the name itself.
  constexpr RouteName(const char (&text)[N]) { std::copy_n(text, N, value); }
  char value[N]{};
};

// What the router reads from a route type: its name (`kName`), the arguments it takes (`Args`,
// std::monostate for none) and whether it is the initial route (`kInitial`). A route without
// arguments is made with no input; one with arguments gives its own constructor, which makes them.
// The router's table is made from AllRoutes, so a new route is its line here, its entry in
// AllRoutes (and its arguments' type in RouteArgs), and its screen in client/route_screens.cpp.
template <RouteName Name, typename RouteArguments = std::monostate, bool Initial = false>
struct NamedRoute : PageRouteInfo {
  static constexpr const char* kName = Name.value;
  static constexpr bool kInitial = Initial;
  using Args = RouteArguments;

  NamedRoute() requires std::is_same_v<Args, std::monostate> : PageRouteInfo(kName) {}

 protected:
  explicit NamedRoute(Args args) : PageRouteInfo(kName, std::move(args)) {}
};

struct EntryPointRoute : NamedRoute<"EntryPointRoute", std::monostate, true> {};
struct LandingRoute : NamedRoute<"LandingRoute"> {};
struct HomeRoute : NamedRoute<"HomeRoute", HomeRouteArgs> {
  explicit HomeRoute(QString authcode, std::optional<QString> key = std::nullopt)
      : NamedRoute(HomeRouteArgs{std::move(key), std::move(authcode)}) {}
};
struct ActivateRoute : NamedRoute<"ActivateRoute"> {};
struct SetPinRoute : NamedRoute<"SetPinRoute"> {};
struct LoginRoute : NamedRoute<"LoginRoute"> {};
struct ErrorRoute : NamedRoute<"ErrorRoute"> {};
struct AppUpdateRoute : NamedRoute<"AppUpdateRoute", AppUpdateRouteArgs> {
  explicit AppUpdateRoute(bool isForceUpdate, std::optional<QString> key = std::nullopt)
      : NamedRoute(AppUpdateRouteArgs{std::move(key), isForceUpdate}) {}
};

template <typename... Routes>
struct RouteList {};
// Every route in table order.
using AllRoutes = RouteList<EntryPointRoute, LandingRoute, HomeRoute, ActivateRoute, SetPinRoute,
                            LoginRoute, ErrorRoute, AppUpdateRoute>;

}  // namespace quelmor
