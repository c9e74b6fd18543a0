/*
 * Gives the ringed sign its blue colour and a painter for the question mark.
 */
#include "reusables/question_sign.h"

#include <QPainter>

#include "reusables/brand.h"

namespace quelmor {

namespace {

// 0.35-0.65 the mark fades in; from 0.65 the finished sign rests.
void paintQuestionMark(QPainter& painter, double size, const QRectF& disc, double phase) {
  const double mark = AnimatedSign::stage(phase, 0.35, 0.65);
  if (mark <= 0) return;
  QFont font = painter.font();
  // The mark scales with the sign: a size of 100 gives a 55-pixel font.
  font.setPixelSize(static_cast<int>(size * 0.55));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  QColor markColor(Qt::white);
  markColor.setAlphaF(mark);
  painter.setPen(markColor);
  painter.drawText(disc, Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

// 0.65 matches the end of the fade in paintQuestionMark; a smaller value would start the pulse
// before the mark is finished.
QuestionSign::QuestionSign(int diameter, QWidget* parent)
    : RingedSign(diameter, questionSignBlue(), 0.65, paintQuestionMark, parent) {}

}  // namespace quelmor
