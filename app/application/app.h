#pragma once
// The root view: the light theme, the English (United States) locale and the router's outlet, in
// which the top route's screen is shown. It sets no window title of its own.

#include <QWidget>

class QStackedWidget;

namespace quelmor {

class MyApp : public QWidget {
  Q_OBJECT

 public:
  // Shows the registry's AppRouter, starting with its initial route.
  explicit MyApp(QWidget* parent = nullptr);

  QStackedWidget* outlet() const { return outlet_; }

 private:
  QStackedWidget* outlet_;
};

}  // namespace quelmor
