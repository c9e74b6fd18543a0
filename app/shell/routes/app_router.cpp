/*
 * Keeps the table of routes and the stack of entered screens, and shows the top of that stack in a
 * QStackedWidget. The table comes from the type list AllRoutes, each route starting with an empty
 * placeholder screen until setScreenBuilder replaces its builder. attach must run before push or
 * replace, since both need the outlet. Both also build the new screen before touching the stack,
 * so a rejected route leaves the stack as it was. A push, replace or pop that changes the stack
 * ends by emitting stackChanged.
 */
#include "shell/routes/app_router.h"

#include <QStackedWidget>
#include <QWidget>

#include "shell/locator/locator.h"
#include "shell/routes/route_path.h"

namespace quelmor {

namespace {

// What a route shows before the client layer registered its screen.
QWidget* emptyScreen(const QString& routeName) {
  auto* screen = new QWidget();
  screen->setObjectName(routeName + QStringLiteral("_empty"));
  screen->setAutoFillBackground(true);
  return screen;
}

// Derives a route's table row from its type: a route whose Args is std::monostate takes no
// arguments, and `fits` accepts only a RouteArgs that currently holds that Args type.
template <typename Route>
RouteDefinition definitionOf() {
  const QString name = QString::fromLatin1(Route::kName);
  const bool initial = Route::kInitial;
  using Args = typename Route::Args;
  return RouteDefinition{name,
                         routePath(name, initial),
                         initial,
                         !std::is_same_v<Args, std::monostate>,
                         [](const RouteArgs& args) { return std::holds_alternative<Args>(args); },
                         [name](const RouteArgs&) { return emptyScreen(name); }};
}

template <typename... Routes>
std::vector<RouteDefinition> tableOf(RouteList<Routes...>) {
  return {definitionOf<Routes>()...};
}

}  // namespace

AppRouter::AppRouter() : routes_(tableOf(AllRoutes{})) {}

AppRouter::~AppRouter() = default;

const RouteDefinition& AppRouter::definition(const QString& name) const {
  for (const RouteDefinition& candidate : routes_) {
    if (candidate.name == name) return candidate;
  }
  throw RouteError("unknown route: " + name.toStdString());
}

void AppRouter::setScreenBuilder(const QString& name, ScreenBuilder build) {
  for (RouteDefinition& candidate : routes_) {
    if (candidate.name == name) {
      candidate.build = std::move(build);
      return;
    }
  }
  throw RouteError("unknown route: " + name.toStdString());
}

QWidget* AppRouter::buildScreen(const PageRouteInfo& route) const {
  const RouteDefinition& target = definition(route.name());
  if (!target.fits(route.args())) {
    throw RouteError(
        "route " + route.name().toStdString() +
        (target.takesArguments ? " is entered without its arguments" : " takes no arguments"));
  }
  return target.build(route.args());
}

void AppRouter::attach(QStackedWidget* outlet) {
  for (Entry& entry : stack_) {
    // The guarded pointer is null when the old outlet has already deleted the screen.
    if (entry.screen) entry.screen->deleteLater();
  }
  stack_.clear();
  outlet_ = outlet;
  for (const RouteDefinition& candidate : routes_) {
    if (candidate.initial) {
      push(PageRouteInfo(candidate.name));
      return;
    }
  }
}

void AppRouter::requireOutlet() const {
  if (!outlet_) throw RouteError("the router is not shown in any view");
}

void AppRouter::show(QWidget* screen) {
  outlet_->addWidget(screen);
  outlet_->setCurrentWidget(screen);
}

void AppRouter::push(const PageRouteInfo& route) {
  requireOutlet();
  QWidget* screen = buildScreen(route);
  stack_.push_back(Entry{route, screen});
  show(screen);
  emit stackChanged();
}

void AppRouter::replace(const PageRouteInfo& route) {
  requireOutlet();
  QWidget* screen = buildScreen(route);
  if (!stack_.empty()) {
    QPointer<QWidget> old = stack_.back().screen;
    stack_.pop_back();
    if (old) {
      outlet_->removeWidget(old);
      // Deferred deletion lets a handler of the old screen call replace and still return into a
      // living object.
      old->deleteLater();
    }
  }
  stack_.push_back(Entry{route, screen});
  show(screen);
  emit stackChanged();
}

bool AppRouter::pop() {
  // The bottom screen stays: a stack of two pops to one, a stack of one answers false.
  if (stack_.size() < 2) return false;
  QPointer<QWidget> old = stack_.back().screen;
  stack_.pop_back();
  if (old) {
    if (outlet_) outlet_->removeWidget(old);
    old->deleteLater();
  }
  // Removing the old page may have made some other page current, so the screen now on top is
  // chosen explicitly.
  if (outlet_ && stack_.back().screen) outlet_->setCurrentWidget(stack_.back().screen);
  emit stackChanged();
  return true;
}

QStringList AppRouter::stackNames() const {
  QStringList names;
  for (const Entry& entry : stack_) names << entry.route.name();
  return names;
}

RouteArgs AppRouter::topArgs() const {
  return stack_.empty() ? RouteArgs{} : stack_.back().route.args();
}

QWidget* AppRouter::currentScreen() const {
  // Null also when the top screen was deleted from outside while its entry remains.
  return stack_.empty() ? nullptr : stack_.back().screen.data();
}

// Throws LocatorError when no AppRouter has been registered.
AppRouter& appRouter() { return locator().get<AppRouter>(); }

}  // namespace quelmor
