/*
 * Makes a label's text selectable by mouse and keyboard, and draws a focus ring over it.
 */
#include "reusables/selectable_label.h"

#include <QPainter>

#include "reusables/brand.h"

namespace quelmor {

namespace {
constexpr int kRingWidth = 2;
constexpr double kRingRadius = 4;
}  // namespace

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Without this, QLabel would guess the format and could render text that looks like markup as
  // rich text.
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  // Room for the focus ring around the text.
  setContentsMargins(kRingWidth + 2, kRingWidth, kRingWidth + 2, kRingWidth);
}

void SelectableLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(brandColor(), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so moving the path in by half the width, 1 pixel, keeps the
  // whole ring inside the widget.
  const double half = kRingWidth / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRingRadius,
                          kRingRadius);
}

}  // namespace quelmor
