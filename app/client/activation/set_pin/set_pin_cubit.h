#pragma once
// The state holder of PIN setup: it checks the new PIN and its confirmation and registers the PIN
// with the token service through the pinned client. It owns no widget; its outcome arrives only as
// states (stateChanged), each emitted once.

#include <QObject>
#include <QString>

#include <functional>

#include "client/activation/set_pin/set_pin_state.h"

namespace quelmor {
class DatabaseService;
}  // namespace quelmor

namespace quelmor::setpin {

class SetPinCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPinLength = 6;
  static constexpr const char* kSetPinPath = "api/ManageToken/SetPin";

  // What the flow uses from outside; an empty member means the program's own (the registry's
  // record store).
  struct Dependencies {
    std::function<DatabaseService&()> database;
  };

  explicit SetPinCubit(Dependencies dependencies = {}, QObject* parent = nullptr);

  const SetPinState& state() const { return state_; }

  // InValidNewPin, IsWeakPin, or ValidNewPin followed by ValidConfirmingPin when the confirmation
  // equals the new PIN. The confirmation comes first.
  void validateNewPin(const QString& confirmation, const QString& newPin);
  // ValidConfirmingPin when the confirmation equals a 6-character new PIN (weak or not), else
  // InValidConfirmingPin.
  void validateConfirmingPin(const QString& confirmation, const QString& newPin);
  // Emits SettingPin, then SetPinCompleted, SetPinFailed or Error. Ignored while SettingPin.
  void setpin(const QString& pin);

  // Six equal digits, or six digits that each rise, or each fall, by exactly one (no wrap-around).
  static bool _isWeakPin(const QString& pin);

 signals:
  void stateChanged(const quelmor::setpin::SetPinState& state);

 private:
  void emitState(SetPinState state);

  Dependencies deps_;
  SetPinState state_;
};

}  // namespace quelmor::setpin
