#pragma once
// Shared dialogs and helpers of the screens.

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace quelmor {

class ErrorDialog;
class QuestionDialog;
class OptionalUpdateDialog;

class Constants {
 public:
  // Shows the error dialog over the window of `context` and returns at once with a handle to it.
  static QPointer<ErrorDialog> kErrorDialogue(QWidget* context, const QString& message,
                                              const QString& title);

  // Asks "Are you sure you want to reactivate this device" under "Confirm Reactivation" and
  // returns at once; "Yes" closes the dialog and runs onConfirm, "NO" only closes it.
  static QPointer<QuestionDialog> kConfirmReactivationDialog(QWidget* context,
                                                             std::function<void()> onConfirm);

  // Takes the keyboard focus away from the input fields of the screen `context`, unless the
  // screen itself holds it. Nothing changes when no field has the focus.
  static void kDismissKeyboard(QWidget* context);

  // Shows the optional-update dialog with the service's message over the window of `context`
  // and returns at once; "Update" closes it and runs onUpdate, "Later" only closes it.
  static QPointer<OptionalUpdateDialog> showOptionalAppUpdateDialog(QWidget* context,
                                                                    std::function<void()> onUpdate,
                                                                    const QString& message);
};

}  // namespace quelmor
