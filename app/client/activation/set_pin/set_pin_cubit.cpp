#include "client/activation/set_pin/set_pin_cubit.h"

#include <QLoggingCategory>
#include <memory>
#include <tuple>

#include "base/secure_buffer.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "qt/locator/locator.h"
#include "qt/network/service_exchange.h"

Q_LOGGING_CATEGORY(lcSetPin, "quelmor.setpin")

namespace quelmor {

SetPinCubit::SetPinCubit(QObject* parent) : QObject(parent), state_(setpin::SetPinInitial{}) {}

void SetPinCubit::emitState(SetPinState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

bool SetPinCubit::_isWeakPin(const QString& pin) {
  if (pin.size() < 2) return pin.size() == 1;
  bool same = true, rising = true, falling = true;
  for (qsizetype i = 1; i < pin.size(); ++i) {
    const int step = pin.at(i).digitValue() - pin.at(i - 1).digitValue();
    same = same && pin.at(i) == pin.at(0);
    rising = rising && step == 1;
    falling = falling && step == -1;
  }
  return same || rising || falling;
}

void SetPinCubit::validateNewPin(const QString& confirmation, const QString& newPin) {
  if (newPin.size() != kPinLength) {
    emitState(setpin::InValidNewPin{});
    return;
  }
  if (_isWeakPin(newPin)) {
    emitState(setpin::IsWeakPin{});
    return;
  }
  emitState(setpin::ValidNewPin{});
  if (confirmation == newPin) emitState(setpin::ValidConfirmingPin{});
}

void SetPinCubit::validateConfirmingPin(const QString& confirmation, const QString& newPin) {
  if (confirmation == newPin && newPin.size() == kPinLength) {
    emitState(setpin::ValidConfirmingPin{});
  } else {
    emitState(setpin::InValidConfirmingPin{});
  }
}

void SetPinCubit::setpin(const QString& pin) {
  ExchangeRequest request;
  request.client = ClientKind::plain;  // the system's trusted authorities, proxy applied
  request.path = kSetPinPath;
  // Filled when the fields are built: the stored record with the state that success writes.
  auto prepared = std::make_shared<User>();
  ExchangeHandlers handlers;
  handlers.isBusy = [this] { return std::holds_alternative<setpin::SettingPin>(state_); };
  handlers.busy = [this] { emitState(setpin::SettingPin{}); };
  // The PIN is held in a wiped buffer until the request's outcome drops these handlers.
  handlers.fields = [prepared, pin = std::make_shared<const SecureBuffer>(pin.toStdString())] {
    const User& stored = locator().get<DatabaseService>().getData();
    if (!stored.serialNumber || !stored.activationCode) {
      throw std::runtime_error("the record holds no activation");
    }
    *prepared = stored;
    prepared->appState = AppState::active;
    TextMap fields;
    fields["SerialNumber"] = *stored.serialNumber;
    fields["Password"] = std::string(pin->view());
    fields["ActivationCode"] = *stored.activationCode;
    return fields;
  };
  handlers.success = [this, prepared](const ApiResponse&, const std::string&) {
    // Saved before success is reported: a failed save ends in Error, not on the login screen
    // with a record that still says inActive.
    locator().get<DatabaseService>().updateData(*prepared);
    emitState(setpin::SetPinCompleted{});
  };
  handlers.failure = [this](const ExchangeFailure& failure) {
    emitState(setpin::SetPinFailed{failure.message});
  };
  handlers.error = [this] { emitState(setpin::Error{}); };
  if (std::holds_alternative<setpin::SettingPin>(state_)) return;
  try {
    request.baseUrl = AppEnviroment::baseApiUrl();
  } catch (const std::exception& e) {
    qCWarning(lcSetPin) << "the SetPin request could not be started:" << e.what();
    emitState(setpin::SettingPin{});
    emitState(setpin::Error{});
    return;
  }
  // false: a request of this screen is under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(handlers));
}

}  // namespace quelmor
