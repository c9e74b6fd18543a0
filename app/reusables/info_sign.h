#pragma once
// The header sign of the information dialogs: a blue disc with a white "i" that gently pulses.

#include <QWidget>

class QVariantAnimation;

namespace quelmor {

class InfoSign : public QWidget {
  Q_OBJECT

 public:
  explicit InfoSign(int diameter, QWidget* parent = nullptr);

  // Stops the pulse at the full-size picture (screenshots).
  void settle();

  static constexpr int kCycleMs = 1600;
  static QColor discColor() { return QColor(0x21, 0x96, 0xF3); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* pulse_;
  double phase_ = 0;
};

}  // namespace quelmor
