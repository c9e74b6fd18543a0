#pragma once
// The states of device activation. Every state is an immutable value; the state holder starts in
// ActivateInitial.

#include <string>
#include <variant>

namespace quelmor::activate {

struct ActivateInitial {};
// A new serial number is ready.
struct GeneratedSerialNumber {
  std::string serial;
};
// No serial number could be made: the shared secrets could not be read.
struct SerialNumberFailed {};
// The typed activation code has exactly 10 characters.
struct ValidActivationCode {};
// The typed activation code has any other length.
struct InValidActivationCode {};
// The Activate request is under way.
struct Activating {};
// The token service accepted the activation; the record holds it.
struct ActivationSucced {};
// The service refused, or its answer failed the signature comparison; `message` is shown.
struct ActivationFailed {
  std::string message;
};
// The exchange failed (no connection, rejected certificate, HTTP status outside 200 to 299,
// unreadable answer), or the request could not be prepared.
struct Error {};

using ActivateState =
    std::variant<ActivateInitial, GeneratedSerialNumber, SerialNumberFailed, ValidActivationCode,
                 InValidActivationCode, Activating, ActivationSucced, ActivationFailed, Error>;

}  // namespace quelmor::activate
