#pragma once
// The animated sign of a question dialog's header: a blue disc whose ring is drawn, then a white
// question mark fades in, rests with a soft pulse, and the cycle starts again.

#include "reusables/ringed_sign.h"

namespace quelmor {

class QuestionSign : public RingedSign {
  Q_OBJECT

 public:
  explicit QuestionSign(int diameter, QWidget* parent = nullptr);
};

}  // namespace quelmor
