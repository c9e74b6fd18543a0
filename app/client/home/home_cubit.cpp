#include "client/home/home_cubit.h"

#include <memory>
#include <stdexcept>
#include <tuple>

#include "base/date_time.h"
#include "protocol/model/otp_answer.h"
#include "protocol/model/otp_lengths.h"
#include "protocol/services/database_services.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "transport/service_exchange.h"

namespace quelmor::home {

namespace {

// What the request's preparation learned and the answer's reading needs: the record as read (its
// serial number and activation code were sent, and the body signature covers them) and the
// local half.
struct OtpRequestContext {
  User record;
  std::string localHalf;
};

const std::string& requiredField(const std::optional<std::string>& value, const char* what) {
  if (!value || value->empty()) throw std::runtime_error(std::string("the record has no ") + what);
  return *value;
}

}  // namespace

HomeCubit::HomeCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.database) {
    deps_.database = []() -> DatabaseService& { return locator().get<DatabaseService>(); };
  }
  if (!deps_.codeGenerator) {
    deps_.codeGenerator = []() -> TOTPServices& { return locator().get<TOTPServices>(); };
  }
}

void HomeCubit::emitState(HomeState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

void HomeCubit::generateOtp(const QString& authCode) {
  auto context = std::make_shared<OtpRequestContext>();

  ExchangeRequest request;
  request.path = kPath;
  request.client = ClientKind::pinned;
  request.extraHeaders = {{"Authorization", "Bearer " + authCode.toStdString()}};
  request.tokenExpiredOnUnauthorized = true;

  ExchangeHandlers handlers;
  handlers.busy = [this] { emitState(GeneratingOtp{}); };
  handlers.fields = [this, context](const SharedSecrets& secrets) -> TextMap {
    context->record = deps_.database().getData();
    const Otpmodel local =
        deps_.codeGenerator().generate(secrets, DateTime::nowLocal(), kLocalHalfDigits);
    context->localHalf = local.oTP;
    return TextMap{
        {"SerialNumber", requiredField(context->record.serialNumber, "serial number")},
        {"ActivationCode", requiredField(context->record.activationCode, "activation code")},
        {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}};
  };
  handlers.success = [this, context](const ApiResponse& answer, const MessageSigner& signer) {
    const OtpAnswerInput input{answer.body, *context->record.serialNumber,
                               *context->record.activationCode, context->localHalf};
    const OtpAnswer read = readOtpAnswer(input, signer);
    if (const auto* woven = std::get_if<WovenOtp>(&read)) {
      emitState(GeneratedOtp{QString::fromStdString(woven->password), woven->expiryMinutes,
                             woven->expirySeconds});
    } else {
      emitState(GenerateOtpFailed{QString::number(answer.statusCode),
                                  QString::fromLatin1(kServerNotReachable)});
    }
    // The record read for the request is saved again with its fields unchanged, after a woven
    // password and after a body signature that differs alike.
    deps_.database().updateData(context->record);
  };
  handlers.failure = [this](const ExchangeFailure& failure) {
    emitState(GenerateOtpFailed{QString::fromStdString(failure.code),
                                QString::fromStdString(failure.message)});
  };
  handlers.error = [this] { emitState(Error{}); };

  // false: a request is already under way and this one is dropped, with no state.
  std::ignore = ServiceExchange::run(this, std::move(request), std::move(handlers));
}

}  // namespace quelmor::home
