#pragma once
// The animated error sign of the error dialog's header: a red disc whose ring is drawn, then a
// white cross is struck through it, held for a moment, and the cycle starts again.

#include <QWidget>

class QVariantAnimation;

namespace quelmor {

class ErrorSign : public QWidget {
  Q_OBJECT

 public:
  explicit ErrorSign(int diameter, QWidget* parent = nullptr);

  // 0..1 through one cycle.
  double phase() const { return phase_; }
  bool isAnimating() const;
  // Stops the loop at the finished picture (still renders for screenshots).
  void settle();

  static constexpr int kCycleMs = 2400;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* animation_;
  double phase_ = 0;
};

}  // namespace quelmor
