#pragma once
// The modal progress overlay shown while a request runs: the window behind is slightly blurred
// and veiled with black at 0.1, a fading-circle spinner in the brand colour turns once every
// 1200 ms in the middle, and all input is blocked until the screen dismisses it.

#include <QImage>

#include "reusables/modal_overlay.h"

class QVariantAnimation;

namespace quelmor {

class ProgressOverlay : public ModalOverlay {
  Q_OBJECT

 public:
  // Shows an overlay over the window of `context`.
  static ProgressOverlay* showOver(QWidget* context);
  // Removes the overlay (once; later calls do nothing).
  void dismiss();

  double spinnerPhase() const { return phase_; }
  int turnMs() const;

  static constexpr int kTurnMs = 1200;
  static constexpr int kDots = 12;
  // Black at opacity 0.1.
  static QColor veilColor() { return QColor(0, 0, 0, 26); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit ProgressOverlay(QWidget* context);

  QImage backdrop_;
  QVariantAnimation* spin_;
  double phase_ = 0;
  bool dismissed_ = false;
};

// A slight blur (three box passes of the given radius) of an image.
QImage blurred(const QImage& source, int radius);

}  // namespace quelmor
