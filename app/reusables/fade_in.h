#pragma once
// A screen that appears by fading in from transparent over its whole area.

#include <QEasingCurve>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

namespace quelmor {

// The standard ease-in curve: cubic Bezier (0.42, 0) (1, 1).
QEasingCurve easeIn();

struct FadeIn {
  QGraphicsOpacityEffect* effect;  // the widget's opacity, 0 at the start
  QPropertyAnimation* animation;   // owned by the widget
};

// Makes `widget` transparent and starts raising its opacity to 1 over `durationMs` (ease-in).
FadeIn startFadeIn(QWidget* widget, int durationMs);

}  // namespace quelmor
