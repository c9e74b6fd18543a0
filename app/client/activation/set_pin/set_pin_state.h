#pragma once
// The states of PIN setup. Every state is an immutable value; the state holder starts in
// SetPinInitial.

#include <string>
#include <variant>

namespace quelmor::setpin {

struct SetPinInitial {};
// The new PIN does not have exactly 6 characters.
struct InValidNewPin {};
// The new PIN has 6 characters but is weak.
struct IsWeakPin {};
// The new PIN has 6 characters and is not weak.
struct ValidNewPin {};
// The confirmation equals the new PIN, which has 6 characters: the PIN can be submitted.
struct ValidConfirmingPin {};
// The confirmation differs from the new PIN, or the new PIN does not have 6 characters.
struct InValidConfirmingPin {};
// The SetPin request is under way.
struct SettingPin {};
// The token service accepted the PIN; the record is active.
struct SetPinCompleted {};
// The service refused, or its answer failed the signature comparison; `message` is shown.
struct SetPinFailed {
  std::string message;
};
// The exchange failed, or the request could not be prepared.
struct Error {};

using SetPinState =
    std::variant<SetPinInitial, InValidNewPin, IsWeakPin, ValidNewPin, ValidConfirmingPin,
                 InValidConfirmingPin, SettingPin, SetPinCompleted, SetPinFailed, Error>;

}  // namespace quelmor::setpin
