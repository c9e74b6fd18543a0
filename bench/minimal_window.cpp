// The baseline of the start-up and memory benchmarks (scripts/bench.sh): the least a Qt Widgets
// program does to show a 500 x 700 window and paint it once. It reports its first frame the same
// way quelmor does (QUELMOR_FIRST_FRAME, first_paint_probe.h), so both sides are timed alike.

#include <QApplication>

#include "painted_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  quelmor::bench::PaintedOnce window(QStringLiteral("minimal window"));
  window.show();
  return application.exec();
}
