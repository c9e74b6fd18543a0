#pragma once
// The window both baselines of scripts/bench.sh show: 500 x 700, painted once in one colour, its
// first frame reported like quelmor's (QUELMOR_FIRST_FRAME, first_paint_probe.h).

#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QWidget>

#include "first_paint_probe.h"

namespace quelmor::bench {

class PaintedOnce : public QWidget {
 public:
  explicit PaintedOnce(const QString& title) {
    installFirstPaintProbeFromEnvironment();
    setWindowTitle(title);
    setFixedSize(500, 700);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0xF7, 0xF2, 0xFA));
  }
};

}  // namespace quelmor::bench
