/*
 * Paints a button whose colour, cursor and enabled state depend on whether it holds an action.
 * Changes of the action go through setAction, which keeps these in step, and a click runs whatever
 * action is stored at that moment. The size is computed in the constructor and again on show.
 */
#include "reusables/reusable_button.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "reusables/brand.h"
#include "reusables/media_size.h"

namespace quelmor {

double ReusableButton::formWidth(const QWidget* context, int side) {
  // With a margin of 30, a content width of 500 gives min(600, 440) = 440, while 1000 gives the
  // full 600.
  return std::min(kFormWidth, kDeviceWidth(context, 1) - 2.0 * side);
}

ReusableButton::ReusableButton(const QString& label, Action action, const QColor& color,
                               std::optional<double> width, QWidget* parent)
    : QAbstractButton(parent), color_(color), width_(width) {
  setText(label);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover, false);
  // Connected once: the handler reads `action_` at click time, so setAction never has to
  // reconnect.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  setAction(std::move(action));
  applySize();
}

void ReusableButton::setAction(Action action) {
  action_ = std::move(action);
  setEnabled(static_cast<bool>(action_));
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

QColor ReusableButton::fillColor() const {
  if (!action_) {
    // The standard grey (0xFF9E9E9E) at opacity 0.5.
    return withAlpha(midGrey(), 128);
  }
  return color_;
}

QColor ReusableButton::labelColor() const {
  // Compares the whole ARGB value, so the brand colour at another opacity gets a brand-coloured
  // label. The given colour decides, not the grey fill of a button without an action.
  return color_.rgba() == kBrandColorArgb ? QColor(Qt::white) : brandColor();
}

QSize ReusableButton::sizeHint() const {
  // An explicit width wins; otherwise a content width of 480 gives 360.
  double width = width_ ? *width_ : kDeviceWidth(this, 1) - 120;
  return QSize(static_cast<int>(std::lround(width)), kHeight);
}

void ReusableButton::applySize() { setFixedSize(sizeHint()); }

void ReusableButton::showEvent(QShowEvent* event) {
  // The default width follows the content area the button ends up in.
  applySize();
  QAbstractButton::showEvent(event);
}

void ReusableButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, fillColor());

  painter.setFont(sizedFont(kDeviceHeight(this, 45), 500));
  painter.setPen(labelColor());
  painter.drawText(rect(), Qt::AlignCenter, text());

  // The keyboard focus: a ring inside the edge in the label's colour, which stands out on the
  // fill.
  if (hasFocus()) {
    painter.setPen(QPen(labelColor(), 2));
    painter.setBrush(Qt::NoBrush);
    // The ring lies 4 pixels inside the edge, so its corner radius shrinks from 5 to 2 to follow
    // the outer curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), kCornerRadius - 3,
                            kCornerRadius - 3);
  }
}

}  // namespace quelmor
