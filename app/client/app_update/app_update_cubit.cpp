#include "client/app_update/app_update_cubit.h"

namespace quelmor::update {

AppUpdateCubit::AppUpdateCubit(QObject* parent) : QObject(parent) {}

void AppUpdateCubit::checkUpdate(const QString& loginBody) {
  const LoginBody body = readLoginBody(loginBody.toStdString());
  const QString authCode = QString::fromStdString(body.authCode);
  if (body.updateMessage) {
    state_ = UpdateAvailable{authCode, QString::fromStdString(*body.updateMessage)};
  } else {
    state_ = UpdateNotAvailable{authCode};
  }
  emit stateChanged(state_);
}

}  // namespace quelmor::update
