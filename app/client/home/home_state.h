#pragma once
// The states of HomeCubit, the one-time password flow of the home screen. Each is an immutable
// value; HomeState holds exactly one of them.

#include <QMetaType>
#include <QString>

#include <array>
#include <variant>

#include "protocol/model/otp_lengths.h"

namespace quelmor::home {

// The password while it is hidden: one '*' for each of its characters.
inline constexpr std::array<char, kPasswordCharacters + 1> kHiddenPassword = [] {
  std::array<char, kPasswordCharacters + 1> text{};
  for (int i = 0; i < kPasswordCharacters; ++i) text[static_cast<std::size_t>(i)] = '*';
  return text;
}();

// No password requested yet.
struct HomeInitState {};
// A request is under way.
struct GeneratingOtp {};
// The woven password (kPasswordCharacters characters) and its validity (minutes and seconds).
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

using HomeState =
    std::variant<HomeInitState, GeneratingOtp, GeneratedOtp, GenerateOtpFailed, Error>;

}  // namespace quelmor::home

Q_DECLARE_METATYPE(quelmor::home::HomeState)
