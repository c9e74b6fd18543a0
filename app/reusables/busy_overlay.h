#pragma once
// The one way a screen drives its progress overlay: it tells the binding whether it is busy
// whenever that may have changed; the overlay is put over the window when the screen becomes
// busy, removed as soon as it is not, and removed with the screen.

#include <QPointer>

#include "reusables/progress_overlay.h"

namespace quelmor {

class BusyOverlay {
 public:
  explicit BusyOverlay(QWidget* screen) : screen_(screen) {}
  ~BusyOverlay() { follow(false); }
  BusyOverlay(const BusyOverlay&) = delete;
  BusyOverlay& operator=(const BusyOverlay&) = delete;

  // Shows the overlay over the screen's window while `busy`, removes it otherwise; a repeated
  // answer changes nothing (the same overlay stays up).
  void follow(bool busy);
  // The overlay while it is up, otherwise null.
  ProgressOverlay* overlay() const { return overlay_.data(); }

 private:
  QWidget* screen_;
  QPointer<ProgressOverlay> overlay_;
};

}  // namespace quelmor
