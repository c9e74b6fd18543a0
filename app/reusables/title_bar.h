#pragma once
// The bar at the top of a screen: an optional back control, then the screen's title, left-aligned
// in medium weight. The back control is an arrow button that runs the given action.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace quelmor {

class TitleBar : public QWidget {
  Q_OBJECT

 public:
  // `back`: absent means the bar has no back control. `indent`: the gap before the title when
  // there is no back control.
  TitleBar(const QString& title, double fontSize, std::function<void()> back = {},
           double indent = 16, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QToolButton* backButton() const { return back_; }  // nullptr without a back control

  static constexpr int kHeight = 56;

 private:
  QLabel* title_;
  QToolButton* back_ = nullptr;
};

}  // namespace quelmor
