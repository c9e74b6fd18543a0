#include "shell/platform/app_lifecycle.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace quelmor {

AppLifecycle& AppLifecycle::instance() {
  // Never destroyed, like the service registry: screens may disconnect from it at any time.
  static AppLifecycle* lifecycle = new AppLifecycle();
  return *lifecycle;
}

AppLifecycle::AppLifecycle() {
  if (qApp) qApp->installEventFilter(this);
  setSessionLockSource(platformSessionLockSource());
}

void AppLifecycle::setSessionLockSource(std::unique_ptr<SessionLockSource> source) {
  lockSource_ = std::move(source);
  if (lockSource_) lockSource_->setListener([this] { reportPaused(); });
}

void AppLifecycle::reportPaused() { emit paused(); }

void AppLifecycle::reportHostWindowMinimised(bool minimised) {
  const bool wasMinimised = hostMinimised_;
  hostMinimised_ = minimised;
  if (minimised && !wasMinimised) reportPaused();
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  // A Qt top-level window that has just become minimised (the Linux host's window).
  if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && (widget->windowState() & Qt::WindowMinimized)) {
      auto* change = static_cast<QWindowStateChangeEvent*>(event);
      if (!(change->oldState() & Qt::WindowMinimized)) reportPaused();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quelmor
