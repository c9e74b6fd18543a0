#pragma once
// Reads the body of the successful login answer that the home screen receives (see login_body.h
// for the rules) and emits whether an optional update is offered, with the auth code; a body
// that cannot be read is a state too.

#include <QObject>
#include <QString>

#include "client/app_update/app_update_state.h"

namespace quelmor::update {

class AppUpdateCubit : public QObject {
  Q_OBJECT

 public:
  explicit AppUpdateCubit(QObject* parent = nullptr);

  const AppUpdateState& state() const { return state_; }

  // Emits UpdateAvailable or UpdateNotAvailable at once, or UpdateCheckFailed for a body that
  // breaks the rules.
  void checkUpdate(const QString& loginBody);

 signals:
  void stateChanged(const quelmor::update::AppUpdateState& state);

 private:
  void emitState(AppUpdateState state);

  AppUpdateState state_;
};

}  // namespace quelmor::update
