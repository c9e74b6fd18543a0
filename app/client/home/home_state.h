#pragma once
// The states of HomeCubit, the one-time password flow of the home screen. Each is an immutable
// value; HomeState holds exactly one of them.

#include <QMetaType>
#include <QString>

#include <variant>

namespace quelmor::home {

// No password requested yet.
struct HomeInitState {};
// A request is under way.
struct GeneratingOtp {};
// The woven 8-character password and its validity (minutes and seconds to be added).
struct GeneratedOtp {
  QString otp;
  int expiryMinutes = 0;
  int expirySeconds = 0;
};
// The service refused the request or its answer failed verification ("401": "Token Expired").
struct GenerateOtpFailed {
  QString code;
  QString message;
};
// The exchange failed: no answer, a wrong HTTP status, an unreadable answer or body.
struct Error {};

using HomeState = std::variant<HomeInitState, GeneratingOtp, GeneratedOtp, GenerateOtpFailed, Error>;

}  // namespace quelmor::home

Q_DECLARE_METATYPE(quelmor::home::HomeState)
