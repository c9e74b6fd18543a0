#include "reusables/busy_overlay.h"

#include "reusables/progress_overlay.h"

namespace quelmor {

void BusyOverlay::follow(bool busy) {
  if (busy && !overlay_) {
    overlay_ = ProgressOverlay::showOver(screen_);
  } else if (!busy && overlay_) {
    overlay_->dismiss();
    overlay_ = nullptr;
  }
}

}  // namespace quelmor
