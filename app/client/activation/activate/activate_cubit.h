#pragma once
// The state holder of device activation: it makes the serial number, checks the length of the
// typed activation code and runs the Activate request. It owns no widget; its outcome arrives
// only as states (stateChanged), each emitted once.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "client/activation/activate/activate_state.h"

namespace quelmor {
class DatabaseService;
class TOTPServices;
namespace platform {
class DeviceInfoProvider;
struct DeviceDescription;
}  // namespace platform
}  // namespace quelmor

namespace quelmor::activate {

class ActivateCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSerialDigits = 10;
  static constexpr int kActivationCodeLength = 10;
  static constexpr const char* kActivatePath = "api/ManageToken/Activate";

  // What the flow uses from outside; an empty member means the program's own (the platform's
  // description of this PC, the registry's record store and code generator).
  struct Dependencies {
    std::shared_ptr<const platform::DeviceInfoProvider> device;
    std::function<DatabaseService&()> database;
    std::function<TOTPServices&()> codeGenerator;
  };

  explicit ActivateCubit(Dependencies dependencies = {}, QObject* parent = nullptr);
  ~ActivateCubit() override;

  const ActivateState& state() const { return state_; }

  // Makes a new serial number on the next turn of the event loop and emits
  // GeneratedSerialNumber, or SerialNumberFailed when none can be made (secrets asset
  // unreadable); the serial number then stays as it was.
  void generateSerial();
  // Emits ValidActivationCode for exactly 10 characters, InValidActivationCode otherwise.
  void validateInput(const QString& code);
  // Emits Activating, then ActivationSucced, ActivationFailed or Error. Ignored while Activating,
  // and before the first serial number exists.
  void activate(const QString& activationCode);

  bool hasSerial() const { return serial_.has_value(); }
  // The request fields (without "Key" and "Hash") for this serial number and device.
  struct Serial {
    std::string code;                    // the serial number shown and sent as "SerialNumber"
    std::int64_t milliSecondSinceEpoch;  // the instant it was made for ("MilliSecondSinceEpoch")
    DateTime generated;                  // local time of making it, sent as "Date"
  };
  const std::optional<Serial>& serial() const { return serial_; }

 signals:
  void stateChanged(const quelmor::activate::ActivateState& state);

 private:
  void emitState(ActivateState state);
  void send(const Serial& serial, const std::string& activationCode,
            const platform::DeviceDescription& device);

  Dependencies deps_;
  ActivateState state_;
  std::optional<Serial> serial_;
};

}  // namespace quelmor::activate
