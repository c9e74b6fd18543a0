/*
 * Holds the phase a sign is painted at: a loop runs it through the cycle until settle() stops the
 * loop and pins the finished picture's phase.
 */
#include "reusables/animated_sign.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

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
  // The clamp holds 0 before the part and 1 after it: from 0.2 to 0.6, phase 0.3 gives 0.25. start
  // and end must differ.
  return std::clamp((phase - start) / (end - start), 0.0, 1.0);
}

}  // namespace quelmor
