#pragma once
// An indeterminate circular progress indicator: an arc in the theme's primary colour that turns
// and grows and shrinks while something loads.

#include <QWidget>

class QVariantAnimation;

namespace quelmor {

class CircularProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit CircularProgressIndicator(QWidget* parent = nullptr);
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* animation_;
  double phase_ = 0;
};

}  // namespace quelmor
