#pragma once
// The animated sign of a question dialog's header: a blue disc whose ring is drawn, then a white
// question mark fades in, rests with a soft pulse, and the cycle starts again.

#include <QWidget>

class QVariantAnimation;

namespace quelmor {

class QuestionSign : public QWidget {
  Q_OBJECT

 public:
  explicit QuestionSign(int diameter, QWidget* parent = nullptr);

  bool isAnimating() const;
  // Stops the loop at the finished picture (screenshots).
  void settle();

  static constexpr int kCycleMs = 2400;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* animation_;
  double phase_ = 0;
};

}  // namespace quelmor
