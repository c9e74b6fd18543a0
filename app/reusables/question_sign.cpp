#include "reusables/question_sign.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quelmor {

namespace {
const QColor kQuestionBlue(0x1E, 0x88, 0xE5);

double stage(double phase, double start, double end) {
  return std::clamp((phase - start) / (end - start), 0.0, 1.0);
}
}  // namespace

QuestionSign::QuestionSign(int diameter, QWidget* parent)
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

bool QuestionSign::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void QuestionSign::settle() {
  animation_->stop();
  phase_ = 0.8;
  update();
}

void QuestionSign::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = width();
  const QRectF disc(size * 0.06, size * 0.06, size * 0.88, size * 0.88);

  // 0.00-0.35 ring and fill; 0.35-0.65 the mark fades in; 0.65-1.00 rest with a soft pulse.
  const double ring = stage(phase_, 0.0, 0.35);
  const double fill = stage(phase_, 0.1, 0.4);
  const double mark = stage(phase_, 0.35, 0.65);
  const double rest = stage(phase_, 0.65, 1.0);
  const double pulse = 1.0 + 0.04 * std::sin(rest * 3.14159265358979);

  painter.translate(size / 2, size / 2);
  painter.scale(pulse, pulse);
  painter.translate(-size / 2, -size / 2);

  QColor fillColor = kQuestionBlue;
  fillColor.setAlphaF(0.15 + 0.85 * fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor);
  painter.drawEllipse(disc);

  painter.setPen(QPen(kQuestionBlue.darker(115), size * 0.05, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(disc, 90 * 16, static_cast<int>(-360 * 16 * ring));

  if (mark > 0) {
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(size * 0.55));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    QColor markColor(Qt::white);
    markColor.setAlphaF(mark);
    painter.setPen(markColor);
    painter.drawText(disc, Qt::AlignCenter, QStringLiteral("?"));
  }
}

}  // namespace quelmor
