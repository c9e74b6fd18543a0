#include "reusables/error_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "reusables/brand.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"

namespace quelmor {

ErrorDialog::ErrorDialog(QWidget* context, const QString& message, const QString& title)
    : CardDialog(context, QStringLiteral("errorDialog"), title, message,
                 [](int diameter, QWidget* card) { return new ErrorSign(diameter, card); }) {
  closeButton_ = new QPushButton(QStringLiteral("Close"), card());
  closeButton_->setObjectName(QStringLiteral("errorDialogClose"));
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFixedHeight(40);
  closeButton_->setFont(sizedFont(15, 500));
  // The focus (the dialog opens with it here) shows as a darker line, as on the other dialogs.
  closeButton_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                     " border-radius: 13px; }"
                     " QPushButton:focus { border: 2px solid %2; }")
          .arg(brandColor().name(), brandColor().darker(160).name()));
  connect(closeButton_, &QPushButton::clicked, this, &ErrorDialog::closeOnce);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(closeButton_);
  showWithButtons(buttons, closeButton_);
}

ErrorSign* ErrorDialog::sign() const { return static_cast<ErrorSign*>(signWidget()); }

}  // namespace quelmor
