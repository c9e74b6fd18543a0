#include "engine/first_frame_watcher.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace quelmor::engine {

FirstFrameWatcher::FirstFrameWatcher(QWidget* root) : QObject(root), root_(root) {
  root_->winId();
  root_->installEventFilter(this);
  root_->windowHandle()->installEventFilter(this);
}

void FirstFrameWatcher::setNextFrameCallback(QuelmorVoidCallback callback, void* userData) {
  callback_ = callback;
  userData_ = userData;
}

void FirstFrameWatcher::forceRedraw() { root_->update(); }

bool FirstFrameWatcher::eventFilter(QObject* watched, QEvent* event) {
  // The window paints its dirty widgets and flushes them to the screen while it handles an
  // update request or an expose event; the frame counts once that is done, which is when the
  // event loop next gets control. Widgets covered by opaque children get no paint event of their
  // own, so these events, not paint events, mark a frame. Qt posts the update request of a
  // widget window to the top-level widget, the expose event goes to its window.
  const bool paints = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
  QWindow* window = root_->windowHandle();
  const bool ours = watched == root_ || watched == window;
  if (paints && ours && window && window->isExposed() && !frameQueued_) {
    frameQueued_ = true;
    QMetaObject::invokeMethod(this, &FirstFrameWatcher::frameDrawn, Qt::QueuedConnection);
  }
  return false;
}

void FirstFrameWatcher::frameDrawn() {
  frameQueued_ = false;
  ++frames_;
  QuelmorVoidCallback callback = callback_;
  void* userData = userData_;
  callback_ = nullptr;
  userData_ = nullptr;
  if (callback) callback(userData);
}

}  // namespace quelmor::engine
