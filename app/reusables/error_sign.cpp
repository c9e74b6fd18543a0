#include "reusables/error_sign.h"

#include <QPainter>

namespace quelmor {

namespace {
const QColor kErrorRed(0xE5, 0x39, 0x35);
}  // namespace

// Settles at 0.8: the finished sign at rest.
ErrorSign::ErrorSign(int diameter, QWidget* parent)
    : AnimatedSign(diameter, kCycleMs, 0.8, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ErrorSign::paintSign(QPainter& painter, double size, double phase) {
  // 0.00-0.35 the disc fills in while its ring is drawn; 0.30-0.55 and 0.45-0.70 the two strokes
  // of the cross; 0.70-1.00 the finished sign rests with a soft pulse.
  paintRingedDisc(painter, size, kErrorRed, phase, 0.70);
  const double stroke1 = stage(phase, 0.30, 0.55);
  const double stroke2 = stage(phase, 0.45, 0.70);

  painter.setPen(QPen(Qt::white, size * 0.09, Qt::SolidLine, Qt::RoundCap));
  const double a = size * 0.34;
  const double b = size * 0.66;
  if (stroke1 > 0)
    painter.drawLine(QPointF(a, a), QPointF(a + (b - a) * stroke1, a + (b - a) * stroke1));
  if (stroke2 > 0)
    painter.drawLine(QPointF(b, a), QPointF(b - (b - a) * stroke2, a + (b - a) * stroke2));
}

}  // namespace quelmor
