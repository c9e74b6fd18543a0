#pragma once
// The dead end shown when the stored state cannot be obtained: a picture, "Something went wrong"
// and a request to restart, fading in from transparent over two seconds (ease-in).

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace quelmor {

class ErrorScreen : public QWidget {
  Q_OBJECT

 public:
  explicit ErrorScreen(QWidget* parent = nullptr);

  double opacity() const;
  QPropertyAnimation* fadeAnimation() const { return fade_; }
  QLabel* pictureLabel() const { return picture_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }

  static const char* const kTitle;
  static const char* const kMessage;
  static constexpr int kFadeMs = 2000;

 private:
  QGraphicsOpacityEffect* effect_;
  QPropertyAnimation* fade_;
  QLabel* picture_;
  QLabel* title_;
  QLabel* message_;
};

}  // namespace quelmor
