/*
 * Turns the login answer's body into one state per checkUpdate call: update offered, none offered,
 * or unreadable body.
 */
#include "client/app_update/app_update_cubit.h"

#include "protocol/model/login_body.h"

namespace quelmor::update {

AppUpdateCubit::AppUpdateCubit(QObject* parent) : QObject(parent) {}

void AppUpdateCubit::emitState(AppUpdateState state) {
  // Stored before the signal, so a slot that calls state() sees the state it was told about.
  state_ = std::move(state);
  emit stateChanged(state_);
}

void AppUpdateCubit::checkUpdate(const QString& loginBody) {
  LoginBody body;
  try {
    body = readLoginBody(loginBody.toStdString());
  } catch (const std::exception& e) {  // LoginBodyError, or whatever else the reader met
    emitState(UpdateCheckFailed{QString::fromUtf8(e.what())});
    return;
  }
  const QString authCode = QString::fromStdString(body.authCode);
  // The message's presence decides, not its content: an empty message still counts as an offered
  // update.
  if (body.updateMessage) {
    emitState(UpdateAvailable{authCode, QString::fromStdString(*body.updateMessage)});
  } else {
    emitState(UpdateNotAvailable{authCode});
  }
}

}  // namespace quelmor::update
