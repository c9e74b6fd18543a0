#pragma once
// The route table and route stack of the program: the named routes of AllRoutes (route_args.h),
// one of them initial, and a stack of which the top entry's screen is shown in the router's
// outlet. The table knows names, paths and argument kinds only, all taken from the route types;
// the client layer registers the builder of each route's screen (client/route_screens.h), so
// nothing here depends on a screen.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "shell/routes/route_args.h"

class QStackedWidget;
class QWidget;

namespace quelmor {

class RouteError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

using ScreenBuilder = std::function<QWidget*(const RouteArgs&)>;

struct RouteDefinition {
  QString name;
  QString path;
  bool initial = false;
  // Whether the route takes arguments, and whether given ones are of its kind.
  bool takesArguments = false;
  std::function<bool(const RouteArgs&)> fits;
  // Makes the route's screen from validated arguments; the caller takes ownership. Until a
  // builder is registered the route shows an empty page.
  ScreenBuilder build;
};

class AppRouter : public QObject {
  Q_OBJECT

 public:
  AppRouter();
  ~AppRouter() override;

  // The eight routes in table order.
  const std::vector<RouteDefinition>& routes() const { return routes_; }
  // Throws RouteError for an unknown name.
  const RouteDefinition& definition(const QString& name) const;

  // Sets the builder of a route's screen, replacing the one before. Throws RouteError for an
  // unknown name.
  void setScreenBuilder(const QString& name, ScreenBuilder build);
  // The same for `Route`, with a builder that takes the route's own arguments (none, or its
  // Args).
  template <typename Route, typename Build>
  void setScreenBuilder(Build build) {
    if constexpr (std::is_same_v<typename Route::Args, std::monostate>) {
      setScreenBuilder(QString::fromLatin1(Route::kName),
                       [build = std::move(build)](const RouteArgs&) { return build(); });
    } else {
      setScreenBuilder(QString::fromLatin1(Route::kName),
                       [build = std::move(build)](const RouteArgs& args) {
                         return build(std::get<typename Route::Args>(args));
                       });
    }
  }

  // Makes the screen of a route without navigating (the entry screen shows the login, landing and
  // error screens in its own place). Throws RouteError for an unknown route or when the route's
  // arguments are missing or of the wrong kind.
  QWidget* buildScreen(const PageRouteInfo& route) const;

  // Shows the stack in this outlet, starting a new stack that holds the initial route alone.
  void attach(QStackedWidget* outlet);

  // Puts the route on top; the screen below stays in the stack.
  void push(const PageRouteInfo& route);
  // Removes the top entry and puts the route in its place.
  void replace(const PageRouteInfo& route);
  // Removes the top entry unless it is the only one (a screen's back control). True if removed.
  bool pop();

  // Route names from the bottom of the stack to the top.
  QStringList stackNames() const;
  // Arguments of the top entry.
  RouteArgs topArgs() const;
  // The screen of the top entry, or nullptr before attach().
  QWidget* currentScreen() const;

 signals:
  void stackChanged();

 private:
  struct Entry {
    PageRouteInfo route;
    QPointer<QWidget> screen;
  };

  void requireOutlet() const;
  void show(QWidget* screen);

  std::vector<RouteDefinition> routes_;
  std::vector<Entry> stack_;
  QPointer<QStackedWidget> outlet_;
};

// The program's router, the registry's single instance: the one way screens and state holders
// navigate. Tests register a router of their own in the registry.
AppRouter& appRouter();

}  // namespace quelmor
