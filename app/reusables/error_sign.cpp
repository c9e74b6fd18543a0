#include "reusables/error_sign.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quelmor {

namespace {
const QColor kErrorRed(0xE5, 0x39, 0x35);

// Progress of a part of the cycle that runs from `start` to `end` (fractions of the cycle).
double stage(double phase, double start, double end) {
  return std::clamp((phase - start) / (end - start), 0.0, 1.0);
}
}  // namespace

ErrorSign::ErrorSign(int diameter, QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(kCycleMs);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    phase_ = value.toDouble();
    update();
  });
  animation_->start();
}

bool ErrorSign::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void ErrorSign::settle() {
  animation_->stop();
  phase_ = 0.8;
  update();
}

void ErrorSign::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = width();
  const QRectF disc(size * 0.06, size * 0.06, size * 0.88, size * 0.88);

  // 0.00-0.35 the disc fills in while its ring is drawn; 0.30-0.55 and 0.45-0.70 the two strokes
  // of the cross; 0.70-1.00 the finished sign rests with a soft pulse.
  const double ring = stage(phase_, 0.0, 0.35);
  const double fill = stage(phase_, 0.1, 0.4);
  const double stroke1 = stage(phase_, 0.30, 0.55);
  const double stroke2 = stage(phase_, 0.45, 0.70);
  const double rest = stage(phase_, 0.70, 1.0);
  const double pulse = 1.0 + 0.04 * std::sin(rest * 3.14159265358979);

  painter.translate(size / 2, size / 2);
  painter.scale(pulse, pulse);
  painter.translate(-size / 2, -size / 2);

  QColor fillColor = kErrorRed;
  fillColor.setAlphaF(0.15 + 0.85 * fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor);
  painter.drawEllipse(disc);

  QPen ringPen(kErrorRed.darker(115), size * 0.05, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(ringPen);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(disc, 90 * 16, static_cast<int>(-360 * 16 * ring));

  QPen crossPen(Qt::white, size * 0.09, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(crossPen);
  const double a = size * 0.34;
  const double b = size * 0.66;
  if (stroke1 > 0) painter.drawLine(QPointF(a, a), QPointF(a + (b - a) * stroke1, a + (b - a) * stroke1));
  if (stroke2 > 0) painter.drawLine(QPointF(b, a), QPointF(b - (b - a) * stroke2, a + (b - a) * stroke2));
}

}  // namespace quelmor
