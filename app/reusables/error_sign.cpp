/*
 * Paints the white cross of the error sign on top of what the ringed sign supplies. The strokes
 * overlap in time: the second starts at 0.45, while the first is still growing until 0.55.
 */
#include "reusables/error_sign.h"

#include <QPainter>

#include "reusables/brand.h"

namespace quelmor {

namespace {

// 0.30-0.55 and 0.45-0.70 the two strokes of the cross; from 0.70 the finished sign rests.
void paintCross(QPainter& painter, double size, const QRectF&, double phase) {
  const double stroke1 = AnimatedSign::stage(phase, 0.30, 0.55);
  const double stroke2 = AnimatedSign::stage(phase, 0.45, 0.70);

  painter.setPen(QPen(Qt::white, size * 0.09, Qt::SolidLine, Qt::RoundCap));
  // For a size of 84 the cross spans 28.56 to 55.44 on both axes.
  const double a = size * 0.34;
  const double b = size * 0.66;
  // A stroke that has not begun is skipped, because the round cap would turn a line of no length
  // into a dot.
  if (stroke1 > 0)
    painter.drawLine(QPointF(a, a), QPointF(a + (b - a) * stroke1, a + (b - a) * stroke1));
  if (stroke2 > 0)
    painter.drawLine(QPointF(b, a), QPointF(b - (b - a) * stroke2, a + (b - a) * stroke2));
}

}  // namespace

ErrorSign::ErrorSign(int diameter, QWidget* parent)
    : RingedSign(diameter, errorSignRed(), 0.70, paintCross, parent) {}

}  // namespace quelmor
