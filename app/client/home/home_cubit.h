#pragma once
// The one-time password flow of the home screen. generateOtp() runs one service exchange with
// "api/ManageTokenOTP/GenerateOtp" (bearer auth code, pinned client), checks the body's own
// signature, weaves the local and the issued half and emits the outcome:
//
//   password woven                         GeneratedOtp
//   body signature differs or missing      GenerateOtpFailed "200", ...
//   inner "StatusCode" not 200             GenerateOtpFailed code, Body
//   record signature not valid             GenerateOtpFailed "405", ...
//   HTTP 201 to 299                        GenerateOtpFailed "400", ...
//   HTTP 401                               GenerateOtpFailed "401", "Token Expired", then Error
//   anything else that fails               Error
//
// A failure before the request is sent (secrets, record, code generator) also ends in Error, so
// the screen's progress overlay never stays up.
//
// The enrolment record is only read (its serial number and activation code go into the request
// and the body signature). Nothing of it changes here, so nothing is written back: saving the
// copy read for the request could only put back older values over a newer save.

#include <QObject>
#include <QString>

#include <functional>

#include "client/home/countdown.h"
#include "client/home/home_state.h"

namespace quelmor {
class DatabaseService;
class TOTPServices;
}  // namespace quelmor

namespace quelmor::home {

class HomeCubit : public QObject {
  Q_OBJECT

 public:
  // What the flow uses from outside; an empty member means the program's own (the registry's
  // record store and code generator, a one-second timer).
  struct Dependencies {
    std::function<DatabaseService&()> database;
    std::function<TOTPServices&()> codeGenerator;
    // Makes the home screen's countdown ticker.
    TickerFactory countdownTicker;
  };

  explicit HomeCubit(Dependencies dependencies = {}, QObject* parent = nullptr);

  const HomeState& state() const { return state_; }

  // Starts a request unless one is under way (then nothing happens).
  void generateOtp(const QString& authCode);

  static constexpr const char* kPath = "api/ManageTokenOTP/GenerateOtp";

 signals:
  void stateChanged(const quelmor::home::HomeState& state);

 private:
  void emitState(HomeState state);

  Dependencies deps_;
  HomeState state_;
};

}  // namespace quelmor::home
