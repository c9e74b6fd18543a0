#pragma once
// The states of AppUpdateCubit, which reads the login body on the home screen: the auth code for
// one-time passwords and an optional update offer. Each emission is a new value.

#include <QMetaType>
#include <QString>

#include <variant>

namespace quelmor::update {

// Initial state; never emitted again.
struct AppUpdateInitState {};
// The login body offers an optional update with this message.
struct UpdateAvailable {
  QString authCode;
  QString updateMessage;
};
// No update is offered.
struct UpdateNotAvailable {
  QString authCode;
};
// The login body breaks its rules (login_body.h): no auth code and no update offer; `reason` is
// for the developer log.
struct UpdateCheckFailed {
  QString reason;
};

using AppUpdateState =
    std::variant<AppUpdateInitState, UpdateAvailable, UpdateNotAvailable, UpdateCheckFailed>;

}  // namespace quelmor::update

Q_DECLARE_METATYPE(quelmor::update::AppUpdateState)
