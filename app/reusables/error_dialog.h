#pragma once
// The error dialog: the shared card frame (card_dialog.h) with an animated error sign, the title,
// the message and one "Close" button.

#include <QString>

#include "reusables/card_dialog.h"

class QPushButton;

namespace quelmor {

class ErrorSign;

class ErrorDialog : public CardDialog {
  Q_OBJECT

 public:
  ErrorDialog(QWidget* context, const QString& message, const QString& title);

  QPushButton* closeButton() const { return closeButton_; }
  ErrorSign* sign() const;

 private:
  QPushButton* closeButton_;
};

}  // namespace quelmor
