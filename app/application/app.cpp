#include "application/app.h"

#include <QApplication>
#include <QLocale>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/route_screens.h"
#include "reusables/brand.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

namespace quelmor {

namespace {

// The light theme derived from the deep-purple seed.
QPalette lightTheme() {
  QPalette palette;
  palette.setColor(QPalette::Window, themeSurface());
  palette.setColor(QPalette::Base, themeSurface());
  palette.setColor(QPalette::WindowText, themeOnSurface());
  palette.setColor(QPalette::Text, themeOnSurface());
  palette.setColor(QPalette::ButtonText, themeOnSurface());
  palette.setColor(QPalette::Highlight, themePrimary());
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, themeOnSurfaceVariant());
  return palette;
}

}  // namespace

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("myApp"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setPalette(lightTheme());
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  outlet_ = new QStackedWidget(this);
  outlet_->setObjectName(QStringLiteral("routerOutlet"));
  layout->addWidget(outlet_);

  AppRouter& router = appRouter();
  registerRouteScreens(router);
  router.attach(outlet_);
}

}  // namespace quelmor
