#pragma once
// The login screen: a title bar with the menu button, the (disabled) serial number field, the PIN
// field with its "Pin can not be empty" rule, "Log In", and a footer with the version. It creates
// its LoginCubit and reacts to every state in a fixed order (handleState); the side menu
// opens the portals and the reactivation question.
//
// "Log In" is enabled exactly while the PIN field holds text, whatever state arrived, so an empty
// PIN is never sent.

#include <QPointer>
#include <QWidget>

#include "client/login/login_cubit.h"
#include "client/login/side_menu.h"
#include "protocol/model/user.h"
#include "reusables/busy_overlay.h"
#include "reusables/form_screen_parts.h"

class QToolButton;

namespace quelmor::login {

class LoginScreen : public QWidget {
  Q_OBJECT

 public:
  // The dependencies go to the state holder (empty members: the program's own); the screen reads
  // the token record through it.
  explicit LoginScreen(LoginCubit::Dependencies dependencies = {}, QWidget* parent = nullptr);
  ~LoginScreen() override;

  LoginCubit* cubit() const { return cubit_; }
  const User& record() const { return record_; }
  QToolButton* menuButton() const { return menuButton_; }
  TitleBar* titleBar() const { return titleBar_; }
  QLabel* titleLabel() const;
  ReusableTextFormField* serialField() const { return serialField_; }
  ReusableTextFormField* pinField() const { return pinField_; }
  QWidget* pinDivider() const { return pinDivider_; }
  QLabel* pinErrorLabel() const { return pinError_; }
  ReusableButton* loginButton() const { return loginButton_; }
  QLabel* footerLabel() const { return footer_; }
  SideMenu* sideMenu() const { return menu_; }
  bool isLoading() const { return overlay_.isBusy(); }
  bool emptyPin() const { return emptyPin_; }
  bool firstLoad() const { return firstLoad_; }
  const QString& appVersion() const { return appVersion_; }

  // Opens the side menu (the menu button does this).
  void openSideMenu();
  // The footer without the version: the version follows it once it has been read.
  static QString footerText(const QString& appVersion);

  static const char* const kEmptyPinMessage;

 private:
  void getFullAppVersion();
  // Reacts to one state in the fixed order of its rules.
  void handleState(const LoginState& state);
  void onPinChanged(const QString& text);
  void submit();
  void emptyPinField();
  void refresh();

  LoginCubit* cubit_;
  User record_;
  QToolButton* menuButton_;
  TitleBar* titleBar_;
  ReusableTextFormField* serialField_;
  ReusableTextFormField* pinField_;
  QWidget* pinDivider_;
  QLabel* pinError_;
  ReusableButton* loginButton_;
  QLabel* footer_;
  QPointer<SideMenu> menu_;
  BusyOverlay overlay_{this};
  QString appVersion_;
  bool emptyPin_ = true;
  bool firstLoad_ = true;
};

}  // namespace quelmor::login
