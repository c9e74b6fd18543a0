/*
 * Fades a widget in by animating the opacity of a graphics effect placed on it; the fade is
 * already running when the call returns.
 */
#include "reusables/fade_in.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace quelmor {

QEasingCurve easeIn() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
  return curve;
}

FadeIn startFadeIn(QWidget* widget, int durationMs) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0.0);
  // The widget now owns the effect and deletes it when another one is installed, so the returned
  // pointer is good only until then.
  widget->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(durationMs);
  fade->setEasingCurve(easeIn());
  fade->start();
  return {effect, fade};
}

}  // namespace quelmor
