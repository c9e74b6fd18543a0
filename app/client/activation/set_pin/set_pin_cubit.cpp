#include "client/activation/set_pin/set_pin_cubit.h"

#include <memory>
#include <tuple>

#include "base/secure_buffer.h"
#include "protocol/services/database_services.h"
#include "shell/locator/locator.h"
#include "shell/services/secret_text.h"
#include "transport/service_exchange.h"

namespace quelmor::setpin {

SetPinCubit::SetPinCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), state_(SetPinInitial{}) {
  if (!deps_.database) {
    deps_.database = []() -> DatabaseService& { return locator().get<DatabaseService>(); };
  }
}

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
    emitState(InValidNewPin{});
    return;
  }
  if (_isWeakPin(newPin)) {
    emitState(IsWeakPin{});
    return;
  }
  emitState(ValidNewPin{});
  if (confirmation == newPin) emitState(ValidConfirmingPin{});
}

void SetPinCubit::validateConfirmingPin(const QString& confirmation, const QString& newPin) {
  if (confirmation == newPin && newPin.size() == kPinLength) {
    emitState(ValidConfirmingPin{});
  } else {
    emitState(InValidConfirmingPin{});
  }
}

void SetPinCubit::setpin(const QString& pin) {
  ExchangeRequest request;
  // Pinned like every other request, not the plain client the protocol names (it trusts every CA
  // of the system: whoever holds a certificate the PC trusts would read the new PIN; SECURITY.md).
  request.client = ClientKind::pinned;
  request.path = kSetPinPath;
  // Filled when the fields are built: the stored record with the state that success writes. Its
  // activation code is overwritten when the request is done with it.
  std::shared_ptr<User> prepared(new User(), [](User* user) {
    wipeTexts(*user);
    delete user;
  });
  ExchangeHandlers handlers;
  handlers.busy = [this] { emitState(SettingPin{}); };
  // The captured PIN is wiped as soon as the request map holds it; the map's copy is wiped by the
  // exchange once the envelope is built.
  handlers.fields = [this, prepared, pin = std::make_shared<SecureBuffer>(secretFromText(pin))](
                        const SharedSecrets&) {
    const User& stored = deps_.database().getData();
    if (!stored.serialNumber || !stored.activationCode) {
      throw std::runtime_error("the record holds no activation");
    }
    *prepared = stored;
    prepared->appState = AppState::active;
    TextMap fields;
    fields["SerialNumber"] = *stored.serialNumber;
    fields["Password"].assign(pin->view());  // straight into the map: no other copy to wipe
    fields["ActivationCode"] = *stored.activationCode;
    pin->clear();
    return fields;
  };
  handlers.success = [this, prepared](const ApiResponse&, const MessageSigner&) {
    // Saved before success is reported: a failed save ends in Error, not on the login screen
    // with a record that still says inActive.
    deps_.database().updateData(*prepared);
    emitState(SetPinCompleted{});
  };
  handlers.failure = [this](const ExchangeFailure& failure) {
    emitState(SetPinFailed{failure.message});
  };
  handlers.error = [this] { emitState(Error{}); };
  // false: a SetPin request is already under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(handlers));
}

}  // namespace quelmor::setpin
