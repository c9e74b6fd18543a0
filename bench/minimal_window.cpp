// The baseline of the start-up and memory benchmarks (scripts/bench.sh): the least a Qt Widgets
// program does to show a 500 x 700 window and paint it once. It reports its first frame the same
// way quelmor does (QUELMOR_FIRST_FRAME, first_paint_probe.h), so both sides are timed alike.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "first_paint_probe.h"

namespace {

class PaintedOnce : public QWidget {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0xF7, 0xF2, 0xFA));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  quelmor::installFirstPaintProbeFromEnvironment();
  PaintedOnce window;
  window.setWindowTitle(QStringLiteral("minimal window"));
  window.setFixedSize(500, 700);
  window.show();
  return application.exec();
}
