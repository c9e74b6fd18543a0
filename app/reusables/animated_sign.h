#pragma once
// The animated sign in a dialog's header (error, question, information): a round picture of a
// fixed diameter that repeats one cycle of its animation for as long as it is shown. Each sign
// only says how to draw one moment of the cycle (paintSign).

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace quelmor {

class AnimatedSign : public QWidget {
  Q_OBJECT

 public:
  // 0..1 through one cycle.
  double phase() const { return phase_; }
  bool isAnimating() const;
  // Stops the loop at the sign's finished picture (screenshots).
  void settle();

  // Progress of a part of the cycle that runs from `start` to `end` (fractions of the cycle).
  static double stage(double phase, double start, double end);

 protected:
  AnimatedSign(int diameter, int cycleMs, double settledPhase, QWidget* parent);

  // Draws the sign at `phase` (0..1) on an antialiased painter; the widget is size x size.
  virtual void paintSign(QPainter& painter, double size, double phase) = 0;

 private:
  void paintEvent(QPaintEvent* event) final;

  QVariantAnimation* animation_;
  double settledPhase_;
  double phase_ = 0;
};

}  // namespace quelmor
