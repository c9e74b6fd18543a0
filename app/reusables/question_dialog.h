#pragma once
// A question dialog in the shared card frame (card_dialog.h): an animated question sign, the title,
// the message, and two buttons side by side (a green confirm button and a red cancel button). It
// closes once: on either button, a tap outside the card or Escape. Only the confirm button runs the
// confirmation, after the dialog has closed.

#include <QString>

#include <functional>

#include "reusables/card_dialog.h"

class QPushButton;

namespace quelmor {

class QuestionSign;

class QuestionDialog : public CardDialog {
  Q_OBJECT

 public:
  QuestionDialog(QWidget* context, const QString& title, const QString& message,
                 const QString& confirmLabel, const QString& cancelLabel,
                 std::function<void()> onConfirm);

  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  QuestionSign* sign() const;

  static QColor confirmColor() { return QColor(0x4C, 0xAF, 0x50); }  // green
  static QColor cancelColor() { return QColor(0xF4, 0x43, 0x36); }   // red

 private:
  std::function<void()> onConfirm_;
  QPushButton* confirm_;
  QPushButton* cancel_;
};

}  // namespace quelmor
