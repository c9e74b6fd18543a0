#pragma once
// A start-up measuring aid, off unless the environment variable QUELMOR_FIRST_FRAME is set: at the
// first frame a top-level window of the process has painted, it writes one line
//     quelmor-first-frame MONOTONIC_NS
// to standard output (the steady clock, CLOCK_MONOTONIC on Linux, in nanoseconds, so a launcher
// can subtract the instant it started the program) and, when the variable is "exit", ends the
// event loop with exit code 0.
// The line holds nothing but the time. It depends on Qt Widgets only (not on the application
// library), so the minimal window of the start-up benchmark uses the very same detection.

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>

namespace quelmor {

inline constexpr const char* kFirstFrameVariable = "QUELMOR_FIRST_FRAME";

enum class FirstPaintMode { off, report, reportAndExit };

// Unset or empty: off; "exit": report and exit; any other value: report.
FirstPaintMode firstPaintModeFrom(const QByteArray& value);

// The line written for a frame at `monotonicNs`.
QByteArray firstFrameLine(std::int64_t monotonicNs);

// Watches every window of the application (an application-wide event filter, removed after the
// first frame). A window has painted once it has handled an expose event or an update request
// while exposed; the frame counts when the event loop next gets control, after the flush.
class FirstPaintProbe : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(const QByteArray& line)>;

  // sink receives the line (standard output when empty). Needs a QGuiApplication.
  explicit FirstPaintProbe(FirstPaintMode mode, Sink sink = nullptr, QObject* parent = nullptr);

  bool reported() const { return reported_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void frameDrawn();

  FirstPaintMode mode_;
  Sink sink_;
  bool queued_ = false;
  bool reported_ = false;
};

// Makes a probe owned by the application when QUELMOR_FIRST_FRAME asks for one.
void installFirstPaintProbeFromEnvironment();

}  // namespace quelmor
