/*
 * Draws an arc whose position and length both follow phase_, a value that the loop started in the
 * constructor keeps changing. The painter only reads it.
 */
#include "reusables/circular_progress_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/phase_loop.h"

namespace quelmor {

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(36, 36);
  animation_ = startPhaseLoop(this, 1333, phase_);
}

bool CircularProgressIndicator::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double stroke = 4;
  const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  // As the phase goes from 0 to 1 the arc makes two whole turns, and the cosine takes its length
  // from 30 degrees to 270 at phase 0.5 and back. Phase 1 therefore looks like phase 0 and the
  // loop has no visible jump.
  const double start = 360.0 * phase_ * 2;
  const double span = 30 + 240 * (0.5 - 0.5 * std::cos(2 * M_PI * phase_));
  painter.setPen(QPen(themePrimary(), stroke, Qt::SolidLine, Qt::FlatCap));
  // drawArc counts in sixteenths of a degree, and negative values run clockwise.
  painter.drawArc(arc, static_cast<int>(-start * 16), static_cast<int>(-span * 16));
}

}  // namespace quelmor
