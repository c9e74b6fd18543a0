#pragma once
// The animated error sign of the error dialog's header: a red disc whose ring is drawn, then a
// white cross is struck through it, held for a moment, and the cycle starts again.

#include "reusables/animated_sign.h"

namespace quelmor {

class ErrorSign : public AnimatedSign {
  Q_OBJECT

 public:
  explicit ErrorSign(int diameter, QWidget* parent = nullptr);

  static constexpr int kCycleMs = 2400;

 protected:
  void paintSign(QPainter& painter, double size, double phase) override;
};

}  // namespace quelmor
