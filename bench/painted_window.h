#pragma once
// The window both baselines of scripts/bench.sh show: 500 x 700, painted once in one colour, its
// first frame reported like quelmor's (QUELMOR_FIRST_FRAME, first_paint_probe.h). Given a text,
// it also draws that text, wrapped, in the default font: the cost of showing any text at all.

#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <utility>

#include "first_paint_probe.h"

namespace quelmor::bench {

class PaintedOnce : public QWidget {
 public:
  explicit PaintedOnce(const QString& title, QString text = {}) : text_(std::move(text)) {
    installFirstPaintProbeFromEnvironment();
    setWindowTitle(title);
    setFixedSize(500, 700);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0xF7, 0xF2, 0xFA));
    if (!text_.isEmpty())
      painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

}  // namespace quelmor::bench
