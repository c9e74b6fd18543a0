#include "client/activation/activate/activate_cubit.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <tuple>

#include "platform/device_description.h"
#include "protocol/model/otp_lengths.h"
#include "protocol/services/database_services.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "transport/service_exchange.h"

Q_LOGGING_CATEGORY(lcActivate, "quelmor.activate")

namespace quelmor::activate {

namespace {

// Reads the device description on a pool thread (a host name lookup may wait on the network) and
// hands it to `done` on the UI thread, unless `owner` is gone by then. A reader that throws gives
// nothing.
void readDeviceDescription(QObject* owner,
                           std::shared_ptr<const platform::DeviceInfoProvider> device,
                           std::function<void(std::optional<platform::DeviceDescription>)> done) {
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start(
      [guard, device = std::move(device), done = std::move(done)]() mutable {
        std::optional<platform::DeviceDescription> description;
        try {
          description = device->read();
        } catch (const std::exception& e) {
          qCWarning(lcActivate) << "the device description could not be read:" << e.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), description] {
              if (guard) done(description);
            },
            Qt::QueuedConnection);
      });
}

}  // namespace

ActivateCubit::ActivateCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), state_(ActivateInitial{}) {
  if (!deps_.device) deps_.device = platform::platformDeviceInfoProvider();
  if (!deps_.database) {
    deps_.database = []() -> DatabaseService& { return locator().get<DatabaseService>(); };
  }
  if (!deps_.codeGenerator) {
    deps_.codeGenerator = []() -> TOTPServices& { return locator().get<TOTPServices>(); };
  }
}

ActivateCubit::~ActivateCubit() = default;

void ActivateCubit::emitState(ActivateState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

void ActivateCubit::generateSerial() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        try {
          const DateTime now = DateTime::nowLocal();
          const Otpmodel result = deps_.codeGenerator().generate(now, kSerialDigits);
          serial_ = Serial{result.oTP, result.milliSecondSinceEpoch, now};
          emitState(GeneratedSerialNumber{result.oTP});
        } catch (const std::exception& e) {
          qCWarning(lcActivate) << "no serial number could be made:" << e.what();
          // The customer is told; the reason stays in the developer log.
          emitState(SerialNumberFailed{});
        }
      },
      Qt::QueuedConnection);
}

void ActivateCubit::validateInput(const QString& code) {
  if (code.size() == kActivationCodeLength) {
    emitState(ValidActivationCode{});
  } else {
    emitState(InValidActivationCode{});
  }
}

void ActivateCubit::activate(const QString& activationCode) {
  // This flow emits its busy state itself, where the others leave it to the exchange: the device
  // description is read on a pool thread before the request can be built, and that stretch needs
  // the same guard. So the exchange gets no busy handler and cannot refuse the attempt.
  if (std::holds_alternative<Activating>(state_)) return;
  // Without a serial number there is nothing to activate; the screen does not offer Next then.
  if (!serial_) return;
  emitState(Activating{});
  // The serial number of this attempt: a Reactivate while it runs does not change what is sent.
  const Serial serial = *serial_;
  const std::string code = activationCode.toStdString();
  readDeviceDescription(this, deps_.device, [this, serial, code](auto description) {
    if (!description) {
      emitState(Error{});
      return;
    }
    send(serial, code, *description);
  });
}

void ActivateCubit::send(const Serial& serial, const std::string& activationCode,
                         const platform::DeviceDescription& device) {
  User prepared;
  prepared.serialNumber = serial.code;
  prepared.activationCode = activationCode;
  prepared.appState = AppState::inActive;  // enrolment completes with the PIN
  prepared.brand = device.brand;
  prepared.model = device.model;

  ExchangeRequest request;
  request.client = ClientKind::pinned;
  request.path = kActivatePath;
  ExchangeHandlers handlers;
  handlers.fields = [serial, activationCode, device](const SharedSecrets&) {
    TextMap fields;
    fields["SerialNumber"] = serial.code;
    fields["ActivationCode"] = activationCode;
    fields["Brand"] = device.brand;
    fields["Model"] = device.model;
    fields["Date"] = serial.generated.toFieldText();
    fields["DeviceType"] = "PC";
    fields["MilliSecondSinceEpoch"] = std::to_string(serial.milliSecondSinceEpoch);
    return fields;
  };
  handlers.success = [this, prepared](const ApiResponse&, const MessageSigner&) {
    // The record is saved before success is reported: a failed save ends in Error (thrown out of
    // here) rather than a PIN setup screen over a record that does not hold the activation.
    deps_.database().updateData(prepared);
    emitState(ActivationSucced{});
  };
  handlers.failure = [this](const ExchangeFailure& failure) {
    emitState(ActivationFailed{failure.message});
  };
  handlers.error = [this] { emitState(Error{}); };
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(handlers));
}

}  // namespace quelmor::activate
