#pragma once
// The optional-update dialog: an information card over the home screen with the title
// "App Update Available", the service's message centred, and "Later" (light grey) beside
// "Update" (brand colour). Each button closes the dialog first; "Update" then runs its action.
// A click outside the card does not close it; Escape counts as "Later". It opens with a 300 ms
// scale-in, and its card keeps an inset of W / 41.1428571429 on each side of the window.

#include <QPixmap>
#include <QString>

#include <functional>

#include "reusables/card_dialog.h"

class QPushButton;
class QVariantAnimation;

namespace quelmor {

class InfoSign;

class OptionalUpdateDialog : public CardDialog {
  Q_OBJECT

 public:
  OptionalUpdateDialog(QWidget* context, std::function<void()> onUpdate, const QString& message);

  QPushButton* laterButton() const { return later_; }
  QPushButton* updateButton() const { return update_; }
  InfoSign* sign() const;
  QVariantAnimation* scaleAnimation() const { return scale_; }
  double scale() const { return scale_value_; }

  static constexpr const char* kTitle = "App Update Available";
  static constexpr int kScaleMs = 300;
  static constexpr double kInsetDivisor = 41.1428571429;
  static QColor laterColor() { return QColor(0xE0, 0xE0, 0xE0); }

 protected:
  void enter(QWidget* focus) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setScale(double scale);

  std::function<void()> onUpdate_;
  QPushButton* later_;
  QPushButton* update_;
  QVariantAnimation* scale_;
  double scale_value_ = 0;
  QPixmap cardPicture_;  // the card as drawn, scaled while the animation runs
};

}  // namespace quelmor
