#pragma once
// The action button of every screen: a rounded, borderless bar of height 40 with a centred label.
// Without an action it is disabled: grey at half opacity, and taps do nothing. The label is white
// when the given colour is exactly the brand colour, otherwise it is in the brand colour.

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace quelmor {

class ReusableButton : public QAbstractButton {
  Q_OBJECT

 public:
  using Action = std::function<void()>;

  // width: absent means the content width - 120.
  ReusableButton(const QString& label, Action action, const QColor& color,
                 std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

  // A screen gives or takes away the action as its state changes.
  void setAction(Action action);
  bool hasAction() const { return static_cast<bool>(action_); }

  const QColor& color() const { return color_; }
  // What the button paints: its fill and its label colour.
  QColor fillColor() const;
  QColor labelColor() const;

  QSize sizeHint() const override;

  // The width of a form's main button (PIN setup's Confirm, the login's Log In): kFormWidth, but
  // never wider than the content area less a `side` margin on each side.
  static double formWidth(const QWidget* context, int side);

  static constexpr double kFormWidth = 600;
  static constexpr int kHeight = 40;
  static constexpr double kCornerRadius = 5;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applySize();

  Action action_;
  QColor color_;
  std::optional<double> width_;
};

}  // namespace quelmor
