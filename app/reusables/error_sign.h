#pragma once
// The animated error sign of the error dialog's header: a red disc whose ring is drawn, then a
// white cross is struck through it, held for a moment, and the cycle starts again.

#include "reusables/ringed_sign.h"

namespace quelmor {

class ErrorSign : public RingedSign {
  Q_OBJECT

 public:
  explicit ErrorSign(int diameter, QWidget* parent = nullptr);
};

}  // namespace quelmor
