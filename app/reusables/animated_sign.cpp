#include "reusables/animated_sign.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "reusables/phase_loop.h"

namespace quelmor {

AnimatedSign::AnimatedSign(int diameter, int cycleMs, double settledPhase, QWidget* parent)
    : QWidget(parent), settledPhase_(settledPhase) {
  setFixedSize(diameter, diameter);
  animation_ = startPhaseLoop(this, cycleMs, phase_);
}

bool AnimatedSign::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void AnimatedSign::settle() {
  animation_->stop();
  phase_ = settledPhase_;
  update();
}

void AnimatedSign::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintSign(painter, width(), phase_);
}

double AnimatedSign::stage(double phase, double start, double end) {
  return std::clamp((phase - start) / (end - start), 0.0, 1.0);
}

QRectF AnimatedSign::paintRingedDisc(QPainter& painter, double size, const QColor& color,
                                     double phase, double restFrom) {
  const QRectF disc(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
  const double ring = stage(phase, 0.0, 0.35);
  const double fill = stage(phase, 0.1, 0.4);
  const double rest = stage(phase, restFrom, 1.0);
  const double pulse = 1.0 + 0.04 * std::sin(rest * 3.14159265358979);

  painter.translate(size / 2, size / 2);
  painter.scale(pulse, pulse);
  painter.translate(-size / 2, -size / 2);

  QColor fillColor = color;
  fillColor.setAlphaF(0.15 + 0.85 * fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor);
  painter.drawEllipse(disc);

  painter.setPen(QPen(color.darker(115), size * 0.05, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(disc, 90 * 16, static_cast<int>(-360 * 16 * ring));
  return disc;
}

}  // namespace quelmor
