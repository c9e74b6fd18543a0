#pragma once
// The bar at the top of a screen, TitleBar::kHeight high on the surface: a leading slot, then the
// screen's title, left-aligned in medium weight. The slot holds the back control (an arrow button
// that runs the given action), a screen's own control (the login's menu button), or nothing.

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
  // A bar with `leading` (which it takes over) in the slot: `inset` before it, `gap` between it
  // and the title.
  TitleBar(const QString& title, double fontSize, QWidget* leading, int inset, int gap,
           QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QToolButton* backButton() const { return back_; }    // nullptr without a back control
  QWidget* leadingWidget() const { return leading_; }  // the back control, a screen's own, or null

  static constexpr int kHeight = 56;

 private:
  void build(const QString& title, double fontSize, QWidget* leading, int inset, int gap);

  QLabel* title_ = nullptr;
  QToolButton* back_ = nullptr;
  QWidget* leading_ = nullptr;
};

}  // namespace quelmor
