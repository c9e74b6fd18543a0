#include "first_paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace quelmor {

namespace {

std::int64_t monotonicNow() {
  // steady_clock is CLOCK_MONOTONIC on Linux, the clock a launcher reads before starting us.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void writeToStandardOutput(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

// The window an event paints, when it is one: widgets get their update requests on the
// top-level widget, their expose events on its window.
QWindow* paintedWindow(QObject* watched) {
  if (auto* window = qobject_cast<QWindow*>(watched)) return window;
  if (watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) return widget->windowHandle();
  }
  return nullptr;
}

}  // namespace

FirstPaintMode firstPaintModeFrom(const QByteArray& value) {
  if (value.isEmpty()) return FirstPaintMode::off;
  if (value == "exit") return FirstPaintMode::reportAndExit;
  return FirstPaintMode::report;
}

QByteArray firstFrameLine(std::int64_t monotonicNs) {
  return "quelmor-first-frame " + QByteArray::number(static_cast<qlonglong>(monotonicNs)) + "\n";
}

FirstPaintProbe::FirstPaintProbe(FirstPaintMode mode, Sink sink, QObject* parent)
    : QObject(parent), mode_(mode), sink_(sink ? std::move(sink) : Sink(&writeToStandardOutput)) {
  if (mode_ != FirstPaintMode::off) QCoreApplication::instance()->installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
  if (queued_ || reported_) return false;
  if (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest) return false;
  QWindow* window = paintedWindow(watched);
  if (!window || !window->isTopLevel() || !window->isExposed()) return false;
  queued_ = true;
  QMetaObject::invokeMethod(this, &FirstPaintProbe::frameDrawn, Qt::QueuedConnection);
  return false;
}

void FirstPaintProbe::frameDrawn() {
  const std::int64_t now = monotonicNow();
  reported_ = true;
  QCoreApplication::instance()->removeEventFilter(this);
  sink_(firstFrameLine(now));
  if (mode_ == FirstPaintMode::reportAndExit) QCoreApplication::exit(0);
}

void installFirstPaintProbeFromEnvironment() {
  const FirstPaintMode mode = firstPaintModeFrom(qgetenv(kFirstFrameVariable));
  if (mode == FirstPaintMode::off) return;
  new FirstPaintProbe(mode, nullptr, QCoreApplication::instance());
}

}  // namespace quelmor
