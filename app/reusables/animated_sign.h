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

 protected:
  AnimatedSign(int diameter, int cycleMs, double settledPhase, QWidget* parent);

  // Draws the sign at `phase` (0..1) on an antialiased painter; the widget is size x size.
  virtual void paintSign(QPainter& painter, double size, double phase) = 0;

  // Progress of a part of the cycle that runs from `start` to `end` (fractions of the cycle).
  static double stage(double phase, double start, double end);
  // The opening of the error and question signs: over 0.00-0.35 of the cycle the ring is drawn
  // while (0.10-0.40) the disc fills in; from `restFrom` to the end the sign pulses softly. The
  // painter stays scaled by the pulse, so the mark drawn next pulses with the disc. Returns the
  // disc's rectangle.
  static QRectF paintRingedDisc(QPainter& painter, double size, const QColor& color, double phase,
                                double restFrom);

 private:
  void paintEvent(QPaintEvent* event) final;

  QVariantAnimation* animation_;
  double settledPhase_;
  double phase_ = 0;
};

}  // namespace quelmor
