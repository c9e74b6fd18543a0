#pragma once
// The animated sign of the error and question dialogs' headers: a disc in the sign's colour whose
// ring is drawn while the disc fills in, then a white mark appears on it, the finished sign rests
// with a soft pulse, and the cycle starts again. The signs differ only in their colour, their mark
// and the moment the rest begins.

#include <QColor>

#include "reusables/animated_sign.h"

class QRectF;

namespace quelmor {

class RingedSign : public AnimatedSign {
  Q_OBJECT

 public:
  static constexpr int kCycleMs = 2400;

  // Draws the mark at `phase` (0..1) onto the disc's rectangle; the painter is already scaled by
  // the disc's pulse, so the mark pulses with it.
  using MarkPainter = void (*)(QPainter& painter, double size, const QRectF& disc, double phase);

  // The mark is finished, and the rest begins, at `restFrom` (a fraction of the cycle).
  RingedSign(int diameter, const QColor& color, double restFrom, MarkPainter paintMark,
             QWidget* parent);

 protected:
  void paintSign(QPainter& painter, double size, double phase) final;

 private:
  // Over 0.00-0.35 of the cycle the ring is drawn while (0.10-0.40) the disc fills in; from
  // `restFrom_` to the end the sign pulses softly. Leaves the painter scaled by the pulse and
  // returns the disc's rectangle.
  QRectF paintRingedDisc(QPainter& painter, double size, double phase) const;

  QColor color_;
  double restFrom_;
  MarkPainter paintMark_;
};

}  // namespace quelmor
