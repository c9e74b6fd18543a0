/*
 * Opens the shared dialogs with their fixed wording and drops the keyboard focus for a screen. The
 * dialog functions return without waiting for an answer, so what follows a choice belongs in the
 * callback passed in. The returned QPointer turns null once the dialog is destroyed, so test it
 * before each use.
 */
#include "reusables/constants.h"

#include <QApplication>
#include <QWidget>

#include "reusables/error_dialog.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/question_dialog.h"

namespace quelmor {

QPointer<ErrorDialog> Constants::kErrorDialogue(QWidget* context, const QString& message,
                                                const QString& title) {
  return new ErrorDialog(context, message, title);
}

QPointer<QuestionDialog> Constants::kConfirmReactivationDialog(QWidget* context,
                                                               std::function<void()> onConfirm) {
  return new QuestionDialog(context, QStringLiteral("Confirm Reactivation"),
                            QStringLiteral("Are you sure you want to reactivate this device"),
                            QStringLiteral("Yes"), QStringLiteral("NO"), std::move(onConfirm));
}

void Constants::kDismissKeyboard(QWidget* context) {
  if (!context) return;
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused == context) return;
  // The ancestor test limits this to fields inside the given screen: focus held by a widget
  // elsewhere, for example in another window, stays where it is.
  if (context->isAncestorOf(focused)) focused->clearFocus();
}

QPointer<OptionalUpdateDialog> Constants::showOptionalAppUpdateDialog(
    QWidget* context, std::function<void()> onUpdate, const QString& message) {
  return new OptionalUpdateDialog(context, std::move(onUpdate), message);
}

}  // namespace quelmor
