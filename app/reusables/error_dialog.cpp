/*
 * Completes the shared card frame with an error sign and a single Close button, and offers two
 * shortcuts with fixed titles. The base constructor builds the card first, so the button can be
 * made as its child; showing the dialog comes last, when the button is ready to receive the focus.
 */
#include "reusables/error_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "reusables/brand.h"
#include "reusables/dialog_button.h"
#include "reusables/error_sign.h"

namespace quelmor {

ErrorDialog::ErrorDialog(QWidget* context, const QString& message, const QString& title)
    : CardDialog(context, QStringLiteral("errorDialog"), title, message,
                 [](int diameter, QWidget* card) { return new ErrorSign(diameter, card); }) {
  // The dialog opens with the focus here.
  closeButton_ = dialogButton(QStringLiteral("Close"), brandColor(), card());
  closeButton_->setObjectName(QStringLiteral("errorDialogClose"));
  // closeOnce ignores repeated requests, so a second click does no harm.
  connect(closeButton_, &QPushButton::clicked, this, &ErrorDialog::closeOnce);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(closeButton_);
  showWithButtons(buttons, closeButton_);
}

// The cast holds because the function given to the base constructor creates an ErrorSign; change
// the two together.
ErrorSign* ErrorDialog::sign() const { return static_cast<ErrorSign*>(signWidget()); }

QPointer<ErrorDialog> showRequestFailedDialog(QWidget* context, const QString& message) {
  return new ErrorDialog(context, message, QStringLiteral("Request failed"));
}

QPointer<ErrorDialog> showNetworkErrorDialog(QWidget* context) {
  return new ErrorDialog(context, QStringLiteral("Please check your connectivity "),
                         QStringLiteral("Network Error"));
}

}  // namespace quelmor
