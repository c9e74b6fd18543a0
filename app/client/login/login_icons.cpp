/*
 * Each icon function passes a drawing lambda to one shared helper, which runs it on a fresh
 * transparent pixmap and wraps the result as an icon. No state is kept between calls. The colour
 * is painted into the pixels, so another colour needs a new icon.
 */
#include "client/login/login_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace quelmor::login {

namespace {

constexpr int kSize = 24;

// Draws on a 24 x 24 grid, at twice the resolution for sharp edges on scaled screens.
QIcon drawn(const std::function<void(QPainter&)>& draw) {
  // The 48 pixel pixmap with ratio 2 measures 24 logical units, so the lambdas keep to grid
  // coordinates. The ratio has to be set before the painter is created on it.
  QPixmap pixmap(kSize * 2, kSize * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  painter.end();
  return QIcon(pixmap);
}

QPen line(const QColor& colour, double width = 2) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QIcon menuIcon(const QColor& colour) {
  return drawn([&](QPainter& p) {
    p.setPen(line(colour));
    for (double y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(3, y), QPointF(21, y));
  });
}

QIcon launchIcon(const QColor& colour) {
  return drawn([&](QPainter& p) {
    p.setPen(line(colour));
    // An open box with an arrow leaving it at the top right.
    QPainterPath box;
    box.moveTo(11, 4);
    box.lineTo(5, 4);
    box.quadTo(4, 4, 4, 5);
    box.lineTo(4, 19);
    box.quadTo(4, 20, 5, 20);
    box.lineTo(19, 20);
    box.quadTo(20, 20, 20, 19);
    box.lineTo(20, 13);
    p.drawPath(box);
    p.drawLine(QPointF(11, 13), QPointF(20, 4));
    p.drawLine(QPointF(14, 4), QPointF(20, 4));
    p.drawLine(QPointF(20, 4), QPointF(20, 10));
  });
}

QIcon moreIcon(const QColor& colour) {
  return drawn([&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (double x : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, 12), 2, 2);
  });
}

QIcon refreshIcon(const QColor& colour) {
  return drawn([&](QPainter& p) {
    p.setPen(line(colour));
    const QRectF circle(5, 5, 14, 14);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 60 and sweeping 300 degrees ends at 360, the point (19, 12), leaving the gap at
    // the upper right.
    p.drawArc(circle, 60 * 16, 300 * 16);
    // The arrow head at the open end of the arc.
    QPainterPath head;
    head.moveTo(19.5, 3.5);
    head.lineTo(19.5, 9);
    head.lineTo(14, 9);
    p.drawPath(head);
  });
}

QIcon chevronIcon(const QColor& colour, bool expanded) {
  return drawn([&](QPainter& p) {
    p.setPen(line(colour));
    // y grows downwards, so the middle point at 9.5 lies above the ends at 14.5 and the tip points
    // up.
    if (expanded) {
      p.drawPolyline(QPolygonF({QPointF(7, 14.5), QPointF(12, 9.5), QPointF(17, 14.5)}));
    } else {
      p.drawPolyline(QPolygonF({QPointF(7, 9.5), QPointF(12, 14.5), QPointF(17, 9.5)}));
    }
  });
}

}  // namespace quelmor::login
