#pragma once
// The header sign of the information dialogs: a blue disc with a white "i" that gently pulses.

#include <QColor>

#include "reusables/animated_sign.h"
#include "reusables/brand.h"

namespace quelmor {

class InfoSign : public AnimatedSign {
  Q_OBJECT

 public:
  explicit InfoSign(int diameter, QWidget* parent = nullptr);

  static constexpr int kCycleMs = 1600;
  static QColor discColor() { return infoSignBlue(); }

 protected:
  void paintSign(QPainter& painter, double size, double phase) override;
};

}  // namespace quelmor
