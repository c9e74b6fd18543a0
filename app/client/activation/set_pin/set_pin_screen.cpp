#include "client/activation/set_pin/set_pin_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "base/overloaded.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/form_rows.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/surface.h"
#include "reusables/title_bar.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

namespace quelmor::setpin {

const char* const SetPinScreen::kInvalidPin = "Invalid Pin, Please enter 6 digit pin";
const char* const SetPinScreen::kWeakPin = "Weak Pin, Please choose a stronger one";
const char* const SetPinScreen::kMismatch = "Pin didn't match";

namespace {

ReusableTextFormField* pinField(const QString& label, std::function<void(const QString&)> onChange,
                                std::function<void()> onComplete, QWidget* parent) {
  TextFieldConfig config;
  config.label = label;
  config.keyboardType = KeyboardType::phone;
  config.digitsOnly = true;
  config.obscure = true;
  config.onChange = std::move(onChange);
  config.onComplete = std::move(onComplete);
  return new ReusableTextFormField(config, parent);
}

}  // namespace

SetPinScreen::SetPinScreen(QWidget* parent)
    : QWidget(parent), cubit_(new SetPinCubit({}, this)) {
  setObjectName(QStringLiteral("setPinScreen"));
  paintSurface(this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  titleBar_ = new TitleBar(QStringLiteral("Set PIN"), kDeviceHeight(this, 50), {}, 16, this);
  root->addWidget(titleBar_);

  QWidget* body = addScrollBody(root, this, QStringLiteral("setPinBody"));

  const int side = px(kDeviceWidth(this, 20));
  const int gap = px(kDeviceHeight(this, 50));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(side, 2 * gap, side, gap);
  column->setSpacing(0);

  newPin_ = pinField(
      QStringLiteral("Enter your PIN"),
      [this](const QString&) { cubit_->validateNewPin(confirmPin_->text(), newPin_->text()); },
      {}, body);  // Enter in the new PIN field does nothing
  newPin_->setObjectName(QStringLiteral("newPinField"));
  newPin_->setAccessibleDescription(QStringLiteral("Choose a 6-digit PIN"));
  // The message under the new PIN says which rule it breaks.
  const CheckedFieldRow newPinRow =
      addCheckedFieldRow(column, QStringLiteral("Set PIN :"), midGrey(), newPin_, gap / 2, {});
  newPinDivider_ = newPinRow.line;
  newPinDivider_->setObjectName(QStringLiteral("newPinDivider"));
  newPinMessage_ = newPinRow.error;
  newPinMessage_->setObjectName(QStringLiteral("newPinMessage"));
  column->addSpacing(2 * gap);

  confirmPin_ = pinField(
      QStringLiteral("Confirm your PIN"),
      [this](const QString&) {
        cubit_->validateConfirmingPin(confirmPin_->text(), newPin_->text());
      },
      [this] {
        if (std::holds_alternative<ValidConfirmingPin>(cubit_->state())) submit();
      },
      body);
  confirmPin_->setObjectName(QStringLiteral("confirmPinField"));
  confirmPin_->setAccessibleDescription(
      QStringLiteral("Type the same PIN again; Enter sets it when both match"));
  const CheckedFieldRow confirmRow = addCheckedFieldRow(
      column, QStringLiteral("Confirm PIN :"), midGrey(), confirmPin_, gap / 2,
      QString::fromUtf8(kMismatch));
  confirmPinDivider_ = confirmRow.line;
  confirmPinDivider_->setObjectName(QStringLiteral("confirmPinDivider"));
  confirmPinMessage_ = confirmRow.error;
  confirmPinMessage_->setObjectName(QStringLiteral("confirmPinMessage"));
  column->addSpacing(3 * gap);

  confirm_ = new ReusableButton(QStringLiteral("Confirm"), {}, brandColor(),
                                ReusableButton::formWidth(this, side), body);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  confirm_->setAccessibleName(QStringLiteral("Confirm"));
  confirm_->setAccessibleDescription(QStringLiteral("Sets the PIN with the bank"));
  column->addWidget(confirm_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  setTabOrder(newPin_, confirmPin_);
  setTabOrder(confirmPin_, confirm_);

  connect(cubit_, &SetPinCubit::stateChanged, this,
          [this](const SetPinState& state) { _handleSetPinState(state); });
  refresh();
}


SetPinScreen::~SetPinScreen() = default;

void SetPinScreen::submit() { cubit_->setpin(newPin_->text()); }

void SetPinScreen::emptyFields() {
  confirmPin_->clear();
  newPin_->clear();
}

void SetPinScreen::_handleSetPinState(const SetPinState& state) {
  // The overlay is up exactly while the request runs.
  isLoading_ = std::holds_alternative<SettingPin>(state);
  if (isLoading_) Constants::kDismissKeyboard(this);
  refresh();
  std::visit(Overloaded{
                 [this](const SetPinCompleted&) {
                   locator().get<AppRouter>().push(LoginRoute());
                   emptyFields();
                 },
                 [this](const SetPinFailed& failed) {
                   Constants::kErrorDialogue(this, QString::fromStdString(failed.message),
                                             QStringLiteral("Request failed"));
                   emptyFields();
                 },
                 [this](const Error&) {
                   showNetworkErrorDialog(this);
                   emptyFields();
                 },
                 [](const auto&) {},
             },
             state);
}

void SetPinScreen::refresh() {
  const SetPinState& state = cubit_->state();
  const bool invalidPin = std::holds_alternative<InValidNewPin>(state);
  const bool weakPin = std::holds_alternative<IsWeakPin>(state);
  const bool mismatch = std::holds_alternative<InValidConfirmingPin>(state);
  setDividerColor(newPinDivider_,
                              invalidPin || weakPin ? errorRed() : brandColor());
  newPinMessage_->setText(invalidPin ? QString::fromUtf8(kInvalidPin)
                                     : weakPin ? QString::fromUtf8(kWeakPin) : QString());
  newPinMessage_->setAccessibleName(newPinMessage_->text());
  newPinMessage_->setVisible(invalidPin || weakPin);
  setDividerColor(confirmPinDivider_, mismatch ? errorRed() : brandColor());
  confirmPinMessage_->setVisible(mismatch);
  if (std::holds_alternative<ValidConfirmingPin>(state)) {
    confirm_->setAction([this] { submit(); });
  } else {
    confirm_->setAction({});
  }
  overlay_.follow(isLoading_);
}

}  // namespace quelmor::setpin
