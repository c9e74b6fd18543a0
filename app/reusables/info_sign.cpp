#include "reusables/info_sign.h"

#include <QPainter>

#include <cmath>

namespace quelmor {

// Settles at 0: the disc at its full size.
InfoSign::InfoSign(int diameter, QWidget* parent) : AnimatedSign(diameter, kCycleMs, 0.0, parent) {
  setAccessibleName(QStringLiteral("Information"));
}

void InfoSign::paintSign(QPainter& painter, double size, double phase) {
  // The disc breathes between 94 % and 100 % of its size.
  const double scale = 0.97 + 0.03 * std::cos(phase * 2 * M_PI);
  const double radius = size / 2 * scale;
  const QPointF centre(size / 2, size / 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(discColor());
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(Qt::white);
  const double dot = size * 0.07;
  painter.drawEllipse(QPointF(centre.x(), centre.y() - size * 0.2), dot, dot);
  const QRectF bar(centre.x() - size * 0.055, centre.y() - size * 0.08, size * 0.11, size * 0.34);
  painter.drawRoundedRect(bar, size * 0.05, size * 0.05);
}

}  // namespace quelmor
