#include "reusables/question_sign.h"

#include <QPainter>

namespace quelmor {

namespace {
const QColor kQuestionBlue(0x1E, 0x88, 0xE5);
}  // namespace

// Settles at 0.8: the finished sign at rest.
QuestionSign::QuestionSign(int diameter, QWidget* parent)
    : AnimatedSign(diameter, kCycleMs, 0.8, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QuestionSign::paintSign(QPainter& painter, double size, double phase) {
  // 0.00-0.35 ring and fill; 0.35-0.65 the mark fades in; 0.65-1.00 rest with a soft pulse.
  const QRectF disc = paintRingedDisc(painter, size, kQuestionBlue, phase, 0.65);
  const double mark = stage(phase, 0.35, 0.65);
  if (mark <= 0) return;
  QFont font = painter.font();
  font.setPixelSize(static_cast<int>(size * 0.55));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  QColor markColor(Qt::white);
  markColor.setAlphaF(mark);
  painter.setPen(markColor);
  painter.drawText(disc, Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace quelmor
