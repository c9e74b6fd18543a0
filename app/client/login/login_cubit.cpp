#include "client/login/login_cubit.h"

#include <QLoggingCategory>

#include <stdexcept>
#include <tuple>

#include "base/overloaded.h"
#include "base/secure_buffer.h"
#include "platform/package_info.h"
#include "protocol/services/database_services.h"
#include "shell/locator/locator.h"
#include "shell/platform/url_launcher.h"
#include "shell/routes/app_router.h"
#include "shell/services/secret_text.h"
#include "transport/service_exchange.h"

Q_LOGGING_CATEGORY(lcLogin, "quelmor.login")

namespace quelmor::login {

namespace {

const std::string& required(const std::optional<std::string>& value, const char* name) {
  if (!value) throw std::invalid_argument(std::string("the token record has no ") + name);
  return *value;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QString stateName(const LoginState& state) {
  return std::visit(
      Overloaded{
          [](const LoginInitial&) { return QStringLiteral("LoginInitial"); },
          [](const ValidPin&) { return QStringLiteral("ValidPin"); },
          [](const InvalidPin&) { return QStringLiteral("InvalidPin"); },
          [](const LogInProgress&) { return QStringLiteral("LogInProgress"); },
          [](const LogInSucced&) { return QStringLiteral("LogInSucced"); },
          [](const LogInFailed&) { return QStringLiteral("LogInFailed"); },
          [](const ReactivateInProgeress&) { return QStringLiteral("ReactivateInProgeress"); },
          [](const ReactivateSucced&) { return QStringLiteral("ReactivateSucced"); },
          [](const ReactivateFailed&) { return QStringLiteral("ReactivateFailed"); },
          [](const UriLaunching&) { return QStringLiteral("UriLaunching"); },
          [](const UriLaunched&) { return QStringLiteral("UriLaunched"); },
          [](const UriLaunchFailed&) { return QStringLiteral("UriLaunchFailed"); },
          [](const Error&) { return QStringLiteral("Error"); }},
      state);
}

LoginCubit::LoginCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.packageInfo) deps_.packageInfo = platform::platformPackageInfo();
  if (!deps_.urlLauncher) deps_.urlLauncher = platformUrlLauncher();
  if (!deps_.database)
    deps_.database = []() -> DatabaseService& { return locator().get<DatabaseService>(); };
  if (!deps_.readRecord) deps_.readRecord = [this] { return database().getData(); };
}

LoginCubit::~LoginCubit() = default;

void LoginCubit::emitState(LoginState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

DatabaseService& LoginCubit::database() const { return deps_.database(); }

void LoginCubit::validatePin(const QString& pin) {
  if (pin.isEmpty()) {
    emitState(InvalidPin{});
  } else {
    emitState(ValidPin{});
  }
}

std::string LoginCubit::getFullAppVersion() const { return deps_.packageInfo->version(); }

void LoginCubit::login(const QString& pin, const User& user) {
  ExchangeRequest request;
  request.path = kLoginPath;
  request.client = ClientKind::pinned;

  ExchangeHandlers h;
  h.busy = [this] { emitState(LogInProgress{}); };
  // The captured PIN is wiped as soon as the request map holds it; the map's copy is wiped by the
  // exchange once the envelope is built. The record's copy (its activation code) is overwritten
  // when the request is done with it.
  std::shared_ptr<User> kept(new User(user), [](User* copy) {
    wipeTexts(*copy);
    delete copy;
  });
  h.fields = [this, pin = std::make_shared<SecureBuffer>(secretFromText(pin)),
              kept](const SharedSecrets&) {
    TextMap fields;
    fields["SerialNumber"] = required(kept->serialNumber, "serial number");
    fields["Password"].assign(pin->view());  // straight into the map: no other copy to wipe
    pin->clear();
    fields["ActivationCode"] = required(kept->activationCode, "activation code");
    fields["AppVersion"] = getFullAppVersion();
    fields["DeviceType"] = kDeviceType;
    return fields;
  };
  // A demanded update wins over everything else, the signature included.
  h.beforeVerification = [this](const ApiResponse& record) {
    if (record.statusCode != 426) return false;
    appRouter().replace(AppUpdateRoute(true));
    return true;
  };
  h.success = [this](const ApiResponse& record, const MessageSigner&) {
    emitState(LogInSucced{text(record.body)});
  };
  h.failure = [this](const ExchangeFailure& failure) {
    emitState(LogInFailed{text(failure.message)});
  };
  h.error = [this] { emitState(Error{}); };
  // false: this request is already under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(h));
}

void LoginCubit::reactivate(const User& user) {
  ExchangeRequest request;
  request.path = kReactivatePath;
  request.client = ClientKind::pinned;

  ExchangeHandlers h;
  h.busy = [this] { emitState(ReactivateInProgeress{}); };
  h.fields = [user](const SharedSecrets&) {
    return TextMap{{"SerialNumber", required(user.serialNumber, "serial number")},
                   {"ActivationCode", required(user.activationCode, "activation code")}};
  };
  h.success = [this](const ApiResponse&, const MessageSigner&) {
    // The record is written before the success is reported: the landing screen is shown only
    // when a restart would show it too. A failed write ends in Error (thrown out of here).
    User record = database().getData();
    record.appState = AppState::inActive;
    database().updateData(record);
    emitState(ReactivateSucced{});
  };
  h.failure = [this](const ExchangeFailure& failure) {
    emitState(ReactivateFailed{text(failure.message)});
  };
  h.error = [this] { emitState(Error{}); };
  // false: this request is already under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(h));
}

void LoginCubit::launchPages(RedirctUri link) {
  if (std::holds_alternative<UriLaunching>(state_)) return;
  emitState(UriLaunching{});
  std::string address;
  try {
    address = uriText(link);
    // An address that is not a URI fails here, before the launcher is asked.
    deps_.urlLauncher->launch(uri(link));
  } catch (const std::exception& e) {
    // Nothing is shown to the customer; developers find the address and the reason here.
    qCWarning(lcLogin).noquote() << QStringLiteral("Could not launch ") +
                                        QString::fromStdString(address);
    qCInfo(lcLogin) << "launch failed:" << e.what();
    emitState(UriLaunchFailed{});
    return;
  }
  emitState(UriLaunched{});
}

}  // namespace quelmor::login
