#pragma once
// The PIN setup screen: the new PIN and its confirmation, both masked, with their error texts and
// the Confirm button, all following only the current state of its SetPinCubit.

#include <QWidget>

#include "client/activation/set_pin/set_pin_cubit.h"
#include "reusables/busy_overlay.h"
#include "reusables/form_screen_parts.h"

namespace quelmor::setpin {

class SetPinScreen : public QWidget {
  Q_OBJECT

 public:
  // The dependencies go to the state holder (empty members: the program's own).
  explicit SetPinScreen(SetPinCubit::Dependencies dependencies = {}, QWidget* parent = nullptr);
  ~SetPinScreen() override;

  SetPinCubit* cubit() const { return cubit_; }
  TitleBar* titleBar() const { return titleBar_; }
  ReusableTextFormField* newPinField() const { return newPin_; }
  ReusableTextFormField* confirmPinField() const { return confirmPin_; }
  QWidget* newPinDivider() const { return newPinDivider_; }
  QWidget* confirmPinDivider() const { return confirmPinDivider_; }
  QLabel* newPinMessage() const { return newPinMessage_; }
  QLabel* confirmPinMessage() const { return confirmPinMessage_; }
  ReusableButton* confirmButton() const { return confirm_; }
  ProgressOverlay* progressOverlay() const { return overlay_.overlay(); }
  bool isLoading() const { return overlay_.isBusy(); }

  static const char* const kInvalidPin;
  static const char* const kWeakPin;
  static const char* const kMismatch;

 private:
  // Reacts to one state in the fixed order of its rules.
  void handleState(const SetPinState& state);
  // Messages, divider colours and the button from the current state alone.
  void refresh();
  void submit();
  void emptyFields();

  SetPinCubit* cubit_;
  TitleBar* titleBar_;
  ReusableTextFormField* newPin_;
  ReusableTextFormField* confirmPin_;
  QWidget* newPinDivider_;
  QWidget* confirmPinDivider_;
  QLabel* newPinMessage_;
  QLabel* confirmPinMessage_;
  ReusableButton* confirm_;
  BusyOverlay overlay_{this};
};

}  // namespace quelmor::setpin
