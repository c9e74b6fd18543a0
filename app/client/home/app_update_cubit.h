#pragma once
// Reads the body of the successful login answer that the home screen receives: the auth code
// (the bearer credential of one-time password requests) and whether an optional update is
// offered. The reading is strict: the text must be a JSON object; "authCode", "updateAvailable"
// and "UpdateMessage" must each be a string or absent; "YES" (exactly) offers an update and then
// needs "UpdateMessage"; "authCode" is always required.

#include <QObject>
#include <QString>

#include <stdexcept>

#include "client/home/app_update_state.h"

namespace quelmor::home {

// The login body could not be read; nothing was emitted.
class UpdateCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AppUpdateCubit : public QObject {
  Q_OBJECT

 public:
  explicit AppUpdateCubit(QObject* parent = nullptr);

  const AppUpdateState& state() const { return state_; }

  // Emits UpdateAvailable or UpdateNotAvailable at once, or throws UpdateCheckError and emits
  // nothing.
  void checkUpdate(const QString& loginBody);

 signals:
  void stateChanged(const quelmor::home::AppUpdateState& state);

 private:
  AppUpdateState state_;
};

}  // namespace quelmor::home
