#pragma once
// The home screen of a signed-in customer: "Generate OTP" asks HomeCubit for a one-time password,
// which is shown, put on the clipboard and counted down once per second until it is hidden
// again. "Log out", an expired auth code ("401") and the application being paused (window
// minimised, session locked) lead back to the login screen. After the first frame the login body
// is read once by AppUpdateCubit for the auth code and an optional update offer.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

#include "client/app_update/app_update_state.h"
#include "client/home/countdown.h"
#include "client/home/home_cubit.h"
#include "client/home/home_state.h"
#include "reusables/busy_overlay.h"

class QLabel;

namespace quelmor {

class ErrorDialog;
class OptionalUpdateDialog;
class ReusableButton;

namespace update {
class AppUpdateCubit;
}  // namespace update

namespace home {

class HomeScreen : public QWidget {
  Q_OBJECT

 public:
  // loginBody: the body text of the successful login answer (the route's `authcode`). The
  // dependencies go to the OTP state holder (empty members: the program's own); the countdown
  // ticker among them is the screen's.
  explicit HomeScreen(QString loginBody, HomeCubit::Dependencies dependencies = {},
                      QWidget* parent = nullptr);
  ~HomeScreen() override;

  // What the screen shows and holds (tests and screenshots).
  QString displayedOtp() const { return displayedOtp_; }
  bool isOtpShown() const { return isOtpShown_; }
  bool isLoading() const { return overlay_.isBusy(); }
  std::chrono::microseconds remaining() const { return remaining_; }
  const QString& authCode() const { return authCode_; }
  HomeCubit* homeCubit() const { return homeCubit_; }
  update::AppUpdateCubit* appUpdateCubit() const { return appUpdateCubit_; }
  Ticker* countdownTicker() const { return ticker_.get(); }
  QLabel* otpLabel() const { return otpText_; }
  QLabel* countdownLabel() const { return countdownText_; }
  ReusableButton* generateButton() const { return generate_; }
  ReusableButton* logOutButton() const { return logOut_; }
  QPointer<ProgressOverlay> progressOverlay() const { return overlay_.overlay(); }
  QPointer<OptionalUpdateDialog> updateDialog() const { return updateDialog_; }

  // The hidden password as shown, with its length given: a length counted from the pointer
  // makes GCC 12 warn (wrongly) that the array lacks its terminator once Qt 6.8 inlines the count.
  static QString hiddenOtp() {
    return QString::fromLatin1(kHiddenPassword.data(), kPasswordCharacters);
  }
  static constexpr const char* kInstruction =
      "When you want to log in or make a transaction on Norvane internet banking, click generate "
      "OTP, and enter the OTP you see on the screen before the timer on the right run out";

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // React to one state of each state holder in the fixed order of their rules.
  void handleState(const HomeState& state);
  void handleState(const update::AppUpdateState& state);
  void checkUpdateOnce();
  void generatePressed();
  void startTimer();
  void tick();
  void refresh();
  // Leaves for the login screen (once): the countdown stops and the screen's dialogs close.
  void onPaused();
  void leaveToLogin();
  void closeOwnLayers();

  // The login answer's body as the route carried it; the update check reads it once.
  QString loginBody_;
  QString displayedOtp_;
  bool isOtpShown_ = false;
  std::chrono::microseconds remaining_{0};
  QString authCode_;
  bool leaving_ = false;
  bool updateChecked_ = false;

  HomeCubit* homeCubit_;
  update::AppUpdateCubit* appUpdateCubit_;
  TickerFactory tickerFactory_;
  std::unique_ptr<Ticker> ticker_;

  QLabel* otpText_ = nullptr;
  QLabel* countdownText_ = nullptr;
  ReusableButton* generate_ = nullptr;
  ReusableButton* logOut_ = nullptr;
  BusyOverlay overlay_{this};
  QPointer<OptionalUpdateDialog> updateDialog_;
  QList<QPointer<ErrorDialog>> errorDialogs_;
};

}  // namespace home
}  // namespace quelmor
