// The first-frame report of the start-up benchmark: off unless asked for, one line with the
// monotonic instant after the first window has painted, only once, and the exit mode ending the
// event loop.

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <chrono>

#include "first_paint_probe.h"

using namespace quelmor;

namespace {

std::int64_t monotonicNs() {
  // steady_clock is CLOCK_MONOTONIC on Linux, the clock a launcher reads before starting us.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Counts its paint events, so a test can tell whether a frame was really drawn before or after a
// report.
class CountingWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::white);
  }
};

}  // namespace

class FirstPaintProbeTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs modeFromVariable once for each row here. Only an exact "exit" selects the exit
  // mode: "exit " with its trailing space counts as any other non-empty value and just reports.
  void modeFromVariable_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("mode");
    QTest::newRow("unset or empty") << QByteArray() << int(FirstPaintMode::off);
    QTest::newRow("exit") << QByteArray("exit") << int(FirstPaintMode::reportAndExit);
    QTest::newRow("any other value") << QByteArray("1") << int(FirstPaintMode::report);
    QTest::newRow("exit is exact") << QByteArray("exit ") << int(FirstPaintMode::report);
  }
  void modeFromVariable() {
    QFETCH(QByteArray, value);
    QFETCH(int, mode);
    QCOMPARE(int(firstPaintModeFrom(value)), mode);
  }

  void reportsOnceAfterTheFirstPaint() {
    QList<QByteArray> lines;
    // Holds the paint count at the moment of the report; -1 means no report has come.
    int paintsAtReport = -1;
    CountingWidget window;
    FirstPaintProbe probe(FirstPaintMode::report, [&](const QByteArray& line) {
      lines << line;
      paintsAtReport = window.paints;
    });
    // Read before the window is shown, and again once the line has arrived, so the two readings
    // must enclose the reported instant.
    const std::int64_t before = monotonicNs();
    window.resize(200, 100);
    window.show();
    QTRY_COMPARE(lines.size(), 1);
    const std::int64_t after = monotonicNs();
    QVERIFY(probe.reported());
    QVERIFY2(paintsAtReport >= 1, "the report came before the window painted");

    const QByteArray line = lines.first();
    QVERIFY(line.startsWith("quelmor-first-frame ") && line.endsWith('\n'));
    bool number = false;
    // The prefix with its space is 20 characters long, so "quelmor-first-frame 123\n" leaves
    // "123\n", and trimming leaves 123.
    const qlonglong at = line.mid(20).trimmed().toLongLong(&number);
    QVERIFY(number);
    QVERIFY(at >= before && at <= after);

    // Later frames are not reported.
    window.update();
    // update() only schedules a paint, so wait until one has happened; the pause after it leaves
    // time for a wrong second report.
    QTRY_VERIFY(window.paints > paintsAtReport);
    QTest::qWait(50);
    QCOMPARE(lines.size(), 1);
  }

  void offReportsNothing() {
    QList<QByteArray> lines;
    FirstPaintProbe probe(FirstPaintMode::off, [&](const QByteArray& line) { lines << line; });
    CountingWidget window;
    window.show();
    // The window must have painted first, or an empty list would prove nothing.
    QTRY_VERIFY(window.paints > 0);
    QTest::qWait(50);
    QVERIFY(lines.isEmpty());
    QVERIFY(!probe.reported());
  }

  void exitModeEndsTheEventLoop() {
    QList<QByteArray> lines;
    FirstPaintProbe probe(FirstPaintMode::reportAndExit,
                          [&](const QByteArray& line) { lines << line; });
    CountingWidget window;
    QEventLoop loop;
    // Keeps a failure from hanging the test: if the probe does not end the loop within 10 seconds,
    // exec() returns 7 instead of the expected 0.
    QTimer::singleShot(10000, &loop, [&] { loop.exit(7); });
    // Shown from inside the running loop, because an exit requested before exec() starts would
    // have no effect.
    QTimer::singleShot(0, &window, [&] { window.show(); });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(lines.size(), 1);
  }

  void hiddenWindowsDoNotCount() {
    QList<QByteArray> lines;
    FirstPaintProbe probe(FirstPaintMode::report, [&](const QByteArray& line) { lines << line; });
    CountingWidget window;
    window.resize(100, 100);
    // An update on a widget that was never shown leads to no paint, so the probe has nothing to
    // report.
    window.update();
    QTest::qWait(50);
    QVERIFY(lines.isEmpty());
  }
};

QTEST_MAIN(FirstPaintProbeTest)
#include "first_paint_probe_test.moc"
