/*
 * Turns an endless animation into a plain number that a widget can read whenever it paints.
 */
#include "reusables/phase_loop.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quelmor {

QVariantAnimation* startPhaseLoop(QWidget* widget, int cycleMs, double& phase) {
  auto* loop = new QVariantAnimation(widget);
  loop->setStartValue(0.0);
  loop->setEndValue(1.0);
  loop->setDuration(cycleMs);
  loop->setLoopCount(-1);
  // The lambda keeps a reference to `phase`, so that variable must outlive the running animation.
  QObject::connect(loop, &QVariantAnimation::valueChanged, widget,
                   [widget, &phase](const QVariant& value) {
                     phase = value.toDouble();
                     widget->update();
                   });
  loop->start();
  return loop;
}

}  // namespace quelmor
