#pragma once
// The activation screen: shows the serial number (copied to the clipboard once for each new
// one), takes the 10-digit activation code and activates with Next. It only reacts to the states
// of its ActivateCubit and forwards what the customer does.

#include <QString>
#include <QWidget>

#include <memory>

#include "client/activation/activate/activate_cubit.h"
#include "reusables/busy_overlay.h"
#include "reusables/form_screen_parts.h"

namespace quelmor::activate {

class ActivateScreen : public QWidget {
  Q_OBJECT

 public:
  // The dependencies go to the state holder (empty members: the program's own).
  explicit ActivateScreen(ActivateCubit::Dependencies dependencies = {}, QWidget* parent = nullptr);
  ~ActivateScreen() override;

  ActivateCubit* cubit() const { return cubit_; }
  TitleBar* titleBar() const { return titleBar_; }
  QLabel* instructionLabel() const { return instruction_; }
  QLabel* serialLabel() const { return serial_; }
  ReusableTextFormField* codeField() const { return codeField_; }
  QWidget* codeDivider() const { return codeDivider_; }
  QLabel* invalidCodeLabel() const { return invalidCode_; }
  ReusableButton* nextButton() const { return next_; }
  ReusableButton* reactivateButton() const { return reactivate_; }
  ProgressOverlay* progressOverlay() const { return overlay_.overlay(); }

  const QString& shownSerial() const { return shownSerial_; }
  bool isLoading() const { return overlay_.isBusy(); }
  // The divider under the field is red (and the message shown) while the code is invalid.
  bool showsInvalidCode() const;
  bool canGoNext() const;

  static const char* const kTitle;
  static const char* const kInstruction;
  static const char* const kInvalidCode;
  // The dialog shown when no serial number can be made.
  static const char* const kNoSerialTitle;
  static const char* const kNoSerialMessage;

 private:
  // Reacts to one state in the fixed order of its rules.
  void handleState(const ActivateState& state);
  void next();
  void reactivateSerial();
  void refresh();

  ActivateCubit* cubit_;
  TitleBar* titleBar_;
  QLabel* instruction_;
  QLabel* serial_;
  ReusableTextFormField* codeField_;
  QWidget* codeDivider_;
  QLabel* invalidCode_;
  ReusableButton* next_;
  ReusableButton* reactivate_;
  BusyOverlay overlay_{this};

  QString shownSerial_;
  bool isValidCode_ = false;
};

}  // namespace quelmor::activate
