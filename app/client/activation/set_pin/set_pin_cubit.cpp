#include "client/activation/set_pin/set_pin_cubit.h"

#include <QLoggingCategory>
#include <memory>
#include <tuple>

#include "base/secure_buffer.h"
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
  handlers.busy = [this] { emitState(setpin::SettingPin{}); };
  // The captured PIN is wiped as soon as the request map holds it; the map's copy is wiped by the
  // exchange once the envelope is built.
  handlers.fields = [prepared, pin = std::make_shared<SecureBuffer>(pin.toStdString())] {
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
    pin->clear();
    return fields;
  };
  handlers.success = [this, prepared](const ApiResponse&, std::string_view) {
    // Saved before success is reported: a failed save ends in Error, not on the login screen
    // with a record that still says inActive.
    locator().get<DatabaseService>().updateData(*prepared);
    emitState(setpin::SetPinCompleted{});
  };
  handlers.failure = [this](const ExchangeFailure& failure) {
    emitState(setpin::SetPinFailed{failure.message});
  };
  handlers.error = [this] { emitState(setpin::Error{}); };
  // false: a SetPin request is already under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(handlers));
}

}  // namespace quelmor
