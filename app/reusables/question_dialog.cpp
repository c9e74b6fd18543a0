/*
 * Fills the shared card with a question sign and two buttons, and connects both to closeOnce. A
 * confirm click is ignored once the dialog is closed; otherwise it closes the dialog and then runs
 * the caller's action.
 */
#include "reusables/question_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "reusables/dialog_button.h"
#include "reusables/question_sign.h"

namespace quelmor {

QuestionDialog::QuestionDialog(QWidget* context, const QString& title, const QString& message,
                               const QString& confirmLabel, const QString& cancelLabel,
                               std::function<void()> onConfirm)
    : CardDialog(context, QStringLiteral("questionDialog"), title, message,
                 [](int diameter, QWidget* card) { return new QuestionSign(diameter, card); }),
      onConfirm_(std::move(onConfirm)) {
  setAccessibleName(title);
  setAccessibleDescription(message);

  confirm_ = dialogButton(confirmLabel, confirmColor(), card());
  confirm_->setObjectName(QStringLiteral("questionDialogConfirm"));
  cancel_ = dialogButton(cancelLabel, cancelColor(), card());
  cancel_->setObjectName(QStringLiteral("questionDialogCancel"));
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel_);

  connect(cancel_, &QPushButton::clicked, this, &QuestionDialog::closeOnce);
  connect(confirm_, &QPushButton::clicked, this, [this] {
    if (isClosed()) return;
    // The action is copied to a local before closing, so the call below does not depend on the
    // dialog's member after closeOnce. An empty action just closes the dialog.
    auto confirm = onConfirm_;
    closeOnce();
    if (confirm) confirm();
  });

  // The safe answer has the focus: Enter alone never confirms.
  showWithButtons(buttons, cancel_);
}

// The cast holds because the factory passed to CardDialog in the constructor creates a
// QuestionSign; change both together.
QuestionSign* QuestionDialog::sign() const { return static_cast<QuestionSign*>(signWidget()); }

}  // namespace quelmor
