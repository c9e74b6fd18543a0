/*
 * Lets the customer choose a PIN by typing it twice and hands it to the cubit, which checks and
 * registers it. Each edit goes from a field to a validate call, the cubit answers with a state,
 * and handleState redraws the screen from that state. The fields never change messages, lines or
 * the button themselves, so the look cannot drift from the state. Confirm and Enter both end in
 * submit, and each outcome of the request empties the two fields.
 */
#include "client/activation/set_pin/set_pin_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "base/overloaded.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/first_focus.h"
#include "reusables/form_rows.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/surface.h"
#include "reusables/title_bar.h"
#include "shell/routes/app_router.h"

namespace quelmor::setpin {

const char* const SetPinScreen::kInvalidPin = "Invalid Pin, Please enter 6 digit pin";
const char* const SetPinScreen::kWeakPin = "Weak Pin, Please choose a stronger one";
const char* const SetPinScreen::kMismatch = "Pin didn't match";

namespace {

// Both PIN fields come from here, so masking and the digits-only rule cannot differ between them.
// An empty onComplete leaves Enter without effect.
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

// The cubit is a child of the screen, so Qt deletes it together with the screen.
SetPinScreen::SetPinScreen(SetPinCubit::Dependencies dependencies, QWidget* parent)
    : QWidget(parent), cubit_(new SetPinCubit(std::move(dependencies), this)) {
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

  // The callback reads confirmPin_, which is created further down, so nothing may change this
  // field's text before that. Both arguments are QStrings and a swap would still compile: the
  // confirmation goes first, and the length and weakness rules apply to the second.
  newPin_ = pinField(
      QStringLiteral("Enter your PIN"),
      [this](const QString&) { cubit_->validateNewPin(confirmPin_->text(), newPin_->text()); }, {},
      body);  // Enter in the new PIN field does nothing
  newPin_->setObjectName(QStringLiteral("newPinField"));
  newPin_->setAccessibleDescription(QStringLiteral("Choose a 6-digit PIN"));
  // The message under the new PIN says which rule it breaks.
  const CheckedFieldRow newPinRow =
      addCheckedFieldRow(column, QStringLiteral("Set PIN :"), midGrey(), newPin_, gap / 2, {});
  // The row starts with an empty error text because refresh fills it with either the length or the
  // weakness message.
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
        if (confirm_->hasAction()) submit();  // Confirm is on exactly in ValidConfirmingPin
      },
      body);
  confirmPin_->setObjectName(QStringLiteral("confirmPinField"));
  confirmPin_->setAccessibleDescription(
      QStringLiteral("Type the same PIN again; Enter sets it when both match"));
  const CheckedFieldRow confirmRow =
      addCheckedFieldRow(column, QStringLiteral("Confirm PIN :"), midGrey(), confirmPin_, gap / 2,
                         QString::fromUtf8(kMismatch));
  // This message has one fixed text, so refresh only shows or hides it.
  confirmPinDivider_ = confirmRow.line;
  confirmPinDivider_->setObjectName(QStringLiteral("confirmPinDivider"));
  confirmPinMessage_ = confirmRow.error;
  confirmPinMessage_->setObjectName(QStringLiteral("confirmPinMessage"));
  column->addSpacing(3 * gap);

  // Created without an action; refresh supplies one when the state allows submitting.
  confirm_ = new ReusableButton(QStringLiteral("Confirm"), {}, brandColor(),
                                ReusableButton::formWidth(this, side), body);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  confirm_->setAccessibleName(QStringLiteral("Confirm"));
  confirm_->setAccessibleDescription(QStringLiteral("Sets the PIN with the bank"));
  column->addWidget(confirm_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  setTabOrder(newPin_, confirmPin_);
  setTabOrder(confirmPin_, confirm_);
  focusOnFirstShow(this, newPin_);

  // The cubit does not emit its starting state, so refresh is called once by hand. SetPinInitial
  // gives the plain look: no messages, brand-coloured lines and Confirm off.
  connect(cubit_, &SetPinCubit::stateChanged, this, &SetPinScreen::handleState);
  refresh();
}

SetPinScreen::~SetPinScreen() = default;

// Reads only the new PIN, because Confirm has an action only in ValidConfirmingPin, where both
// fields hold the same 6 characters. Should a request already be under way, the cubit drops the
// call without a state.
void SetPinScreen::submit() { cubit_->setpin(newPin_->text()); }

// Runs after success, refusal and error alike, so the typed PIN does not stay in the fields and a
// new try starts with both of them empty.
void SetPinScreen::emptyFields() {
  confirmPin_->clear();
  newPin_->clear();
}

// The cubit stores a state before it emits it, so refresh, which asks the cubit, draws the same
// state that arrives here as the argument. In SettingPin that look has Confirm off, which also
// stops Enter from submitting again.
void SetPinScreen::handleState(const SetPinState& state) {
  refresh();
  // Busy exactly while the request runs; the overlay goes up over the redrawn screen.
  overlay_.follow(std::holds_alternative<SettingPin>(state));
  // Runs after the overlay has followed the state, so the login screen or a dialog does not open
  // while the screen still counts as busy. States without an outcome fall through to the empty
  // handler.
  std::visit(Overloaded{
                 [this](const SetPinCompleted&) {
                   appRouter().push(LoginRoute());
                   emptyFields();
                 },
                 [this](const SetPinFailed& failed) {
                   showRequestFailedDialog(this, QString::fromStdString(failed.message));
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
  // What the current state shows: the message under the new PIN (if any), the mismatch under
  // the confirmation, and whether Confirm is on.
  struct Look {
    // Null means that the new PIN has no error to show.
    const char* newPinMessage = nullptr;
    bool mismatch = false;
    bool canConfirm = false;
  };
  // The braces fill Look by position, so reordering its two bools would silently swap the mismatch
  // and Confirm. For example, 12345 is too short and gives kInvalidPin, and 123456 rises by one at
  // each step and gives kWeakPin. With 135790 in both fields, editing the new PIN emits
  // ValidNewPin and then ValidConfirmingPin: the first pass turns Confirm off, the second turns it
  // on.
  const Look look = std::visit(Overloaded{
                                   [](const InValidNewPin&) { return Look{kInvalidPin}; },
                                   [](const IsWeakPin&) { return Look{kWeakPin}; },
                                   [](const InValidConfirmingPin&) {
                                     return Look{nullptr, true};
                                   },
                                   [](const ValidConfirmingPin&) {
                                     return Look{nullptr, false, true};
                                   },
                                   [](const auto&) { return Look{}; },
                               },
                               cubit_->state());
  const bool newPinInError = look.newPinMessage != nullptr;
  setDividerColor(newPinDivider_, newPinInError ? errorRed() : brandColor());
  newPinMessage_->setText(newPinInError ? QString::fromUtf8(look.newPinMessage) : QString());
  // The accessible name follows the text, so a screen reader does not announce the message of an
  // earlier error.
  newPinMessage_->setAccessibleName(newPinMessage_->text());
  newPinMessage_->setVisible(newPinInError);
  setDividerColor(confirmPinDivider_, look.mismatch ? errorRed() : brandColor());
  confirmPinMessage_->setVisible(look.mismatch);
  // The empty action does more than disable the button: the Enter handler of the confirmation
  // field asks hasAction before it submits.
  confirm_->setAction(look.canConfirm ? ReusableButton::Action([this] { submit(); })
                                      : ReusableButton::Action{});
}

}  // namespace quelmor::setpin
