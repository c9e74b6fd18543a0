/*
 * Keeps at most one overlay up; since the pointer clears itself, an overlay destroyed elsewhere is
 * replaced at the next busy call.
 */
#include "reusables/busy_overlay.h"

#include "reusables/constants.h"
#include "reusables/progress_overlay.h"

namespace quelmor {

void BusyOverlay::follow(bool busy) {
  busy_ = busy;
  if (busy) Constants::kDismissKeyboard(screen_);
  if (busy && !overlay_) {
    overlay_ = ProgressOverlay::showOver(screen_);
  } else if (!busy && overlay_) {
    overlay_->dismiss();
    overlay_ = nullptr;
  }
}

}  // namespace quelmor
