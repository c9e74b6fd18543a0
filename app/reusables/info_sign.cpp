#include "reusables/info_sign.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace quelmor {

InfoSign::InfoSign(int diameter, QWidget* parent) : QWidget(parent) {
  setFixedSize(diameter, diameter);
  setAccessibleName(QStringLiteral("Information"));
  pulse_ = new QVariantAnimation(this);
  pulse_->setStartValue(0.0);
  pulse_->setEndValue(1.0);
  pulse_->setDuration(kCycleMs);
  pulse_->setLoopCount(-1);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    phase_ = value.toDouble();
    update();
  });
  pulse_->start();
}

void InfoSign::settle() {
  pulse_->stop();
  phase_ = 0;
  update();
}

void InfoSign::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = width();
  // The disc breathes between 94 % and 100 % of its size.
  const double scale = 0.97 + 0.03 * std::cos(phase_ * 2 * M_PI);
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
