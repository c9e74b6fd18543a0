#pragma once
// The one way a screen shows that it is busy: it tells the helper whether it is busy whenever
// that may have changed. Becoming busy takes the keyboard focus away from the screen's fields
// (Constants::kDismissKeyboard) and puts the progress overlay over the window; the overlay is
// removed as soon as the screen is not busy, and with the screen.

#include <QPointer>

#include "reusables/progress_overlay.h"

namespace quelmor {

class BusyOverlay {
 public:
  explicit BusyOverlay(QWidget* screen) : screen_(screen) {}
  ~BusyOverlay() { follow(false); }
  BusyOverlay(const BusyOverlay&) = delete;
  BusyOverlay& operator=(const BusyOverlay&) = delete;

  // While `busy`: removes the keyboard focus from the screen's fields and shows the overlay over
  // the screen's window; otherwise removes the overlay. A repeated answer changes nothing (the
  // same overlay stays up).
  void follow(bool busy);
  // The last answer: whether the screen is busy.
  bool isBusy() const { return busy_; }
  // The overlay while it is up, otherwise null.
  ProgressOverlay* overlay() const { return overlay_.data(); }

 private:
  QWidget* screen_;
  QPointer<ProgressOverlay> overlay_;
  bool busy_ = false;
};

}  // namespace quelmor
