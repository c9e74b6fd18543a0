#pragma once
// The states of the login screen's flow: PIN check, login, reactivation and the portal links.
// Each state is an immutable value; LoginState holds exactly one of them.

#include <QMetaType>
#include <QString>

#include <variant>

namespace quelmor::login {

struct LoginInitial {};
struct ValidPin {};
struct InvalidPin {};
struct LogInProgress {};
// The service accepted the PIN; `body` is the answer's Body text, passed on unparsed.
struct LogInSucced {
  QString body;
};
// Refused, or the answer failed its signature check; `message` is shown to the customer.
struct LogInFailed {
  QString message;
};
struct ReactivateInProgeress {};
struct ReactivateSucced {};
struct ReactivateFailed {
  QString message;
};
struct UriLaunching {};
struct UriLaunched {};
struct UriLaunchFailed {};
// The exchange with the service failed (no connection, untrusted certificate, HTTP status outside
// 200 to 299, unreadable answer) or the request could not be prepared.
struct Error {};

using LoginState =
    std::variant<LoginInitial, ValidPin, InvalidPin, LogInProgress, LogInSucced, LogInFailed,
                 ReactivateInProgeress, ReactivateSucced, ReactivateFailed, UriLaunching,
                 UriLaunched, UriLaunchFailed, Error>;

// The state's class name ("LogInFailed"), for logs and tests.
QString stateName(const LoginState& state);

}  // namespace quelmor::login

Q_DECLARE_METATYPE(quelmor::login::LoginState)
