#pragma once
// The error dialog: the shared card frame (card_dialog.h) with an animated error sign, the title,
// the message and one "Close" button.

#include <QPointer>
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

// The error dialog of a request that the bank refused, or whose answer failed its checks:
// "Request failed" with the failure's message.
QPointer<ErrorDialog> showRequestFailedDialog(QWidget* context, const QString& message);

// The error dialog of a request that did not reach the bank (no network, no answer, an address
// that cannot be read): "Network Error", "Please check your connectivity ".
QPointer<ErrorDialog> showNetworkErrorDialog(QWidget* context);

}  // namespace quelmor
