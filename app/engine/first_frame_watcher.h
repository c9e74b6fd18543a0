#pragma once
// Tells the engine's next-frame callback that a frame has been drawn: after the view's exposed
// window has painted and flushed its widgets (the callback runs from the event loop after the
// update request or expose event in which that happened).

#include <QObject>

#include "platform/engine/quelmor_engine.h"

class QWidget;

namespace quelmor::engine {

class FirstFrameWatcher : public QObject {
  Q_OBJECT

 public:
  explicit FirstFrameWatcher(QWidget* root);

  // Runs `callback` once, after the next frame.
  void setNextFrameCallback(QuelmorVoidCallback callback, void* userData);
  // Schedules a frame even if nothing has changed.
  void forceRedraw();
  int framesDrawn() const { return frames_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void frameDrawn();

  QWidget* root_;
  QuelmorVoidCallback callback_ = nullptr;
  void* userData_ = nullptr;
  bool frameQueued_ = false;
  int frames_ = 0;
};

}  // namespace quelmor::engine
