/*
 * Paints one frame of the sign for a given phase: the disc and its ring first, then the mark
 * supplied by the derived sign. That order matters, because drawing the disc also sets the
 * painter's scale for the mark.
 */
#include "reusables/ringed_sign.h"

#include <QPainter>

#include <cmath>

namespace quelmor {

// Settles at 0.8: the finished sign at rest.
RingedSign::RingedSign(int diameter, const QColor& color, double restFrom, MarkPainter paintMark,
                       QWidget* parent)
    : AnimatedSign(diameter, kCycleMs, 0.8, parent),
      color_(color),
      restFrom_(restFrom),
      paintMark_(paintMark) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RingedSign::paintSign(QPainter& painter, double size, double phase) {
  const QRectF disc = paintRingedDisc(painter, size, phase);
  paintMark_(painter, size, disc, phase);
}

QRectF RingedSign::paintRingedDisc(QPainter& painter, double size, double phase) const {
  const QRectF disc(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
  const double ring = stage(phase, 0.0, 0.35);
  const double fill = stage(phase, 0.1, 0.4);
  const double rest = stage(phase, restFrom_, 1.0);
  // Half a sine wave: the scale is 1.0 at rest 0, 1.04 at 0.5 and 1.0 again at 1, so the cycle
  // restarts without a jump.
  const double pulse = 1.0 + 0.04 * std::sin(rest * 3.14159265358979);

  // Moving the origin to the centre and back makes the sign grow around its middle instead of its
  // top-left corner.
  painter.translate(size / 2, size / 2);
  painter.scale(pulse, pulse);
  painter.translate(-size / 2, -size / 2);

  QColor fillColor = color_;
  fillColor.setAlphaF(0.15 + 0.85 * fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor);
  painter.drawEllipse(disc);

  painter.setPen(QPen(color_.darker(115), size * 0.05, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree: the ring starts at twelve o'clock, and the
  // negative span runs clockwise.
  painter.drawArc(disc, 90 * 16, static_cast<int>(-360 * 16 * ring));
  return disc;
}

}  // namespace quelmor
