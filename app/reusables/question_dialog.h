#pragma once
// A question dialog in the error dialog's frame: the card with an animated question sign in its
// header, the title in the brand colour, the message, and two buttons side by side (a green
// confirm button and a red cancel button). It slides in from the top over one second, dims the
// window with black at 0.54 and closes once: on either button, a tap outside the card or Escape.
// Only the confirm button runs the confirmation, after the dialog has closed.

#include <QString>

#include <functional>

#include "reusables/modal_overlay.h"

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace quelmor {

class QuestionSign;

class QuestionDialog : public ModalOverlay {
  Q_OBJECT
  Q_PROPERTY(double slideProgress READ slideProgress WRITE setSlideProgress)

 public:
  QuestionDialog(QWidget* context, const QString& title, const QString& message,
                 const QString& confirmLabel, const QString& cancelLabel,
                 std::function<void()> onConfirm);

  // Closes the dialog unless it is already closed; later requests are ignored.
  void closeOnce();
  bool isClosed() const { return closed_; }

  QWidget* card() const { return card_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  QuestionSign* sign() const { return sign_; }
  QPropertyAnimation* slideAnimation() const { return slide_; }

  double slideProgress() const { return slideProgress_; }
  void setSlideProgress(double progress);

  static QColor confirmColor() { return QColor(0x4C, 0xAF, 0x50); }  // green
  static QColor cancelColor() { return QColor(0xF4, 0x43, 0x36); }   // red
  static constexpr int kSlideMs = 1000;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void handleBlockedKey(QKeyEvent* event) override;

 private:
  void placeCard();

  std::function<void()> onConfirm_;
  QWidget* card_;
  QuestionSign* sign_;
  QLabel* title_;
  QLabel* message_;
  QPushButton* confirm_;
  QPushButton* cancel_;
  QPropertyAnimation* slide_;
  double slideProgress_ = 0;
  bool closed_ = false;
};

}  // namespace quelmor
