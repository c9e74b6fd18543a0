#include "qt/network/service_exchange.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "base/crypto_bytes.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/shared_secrets.h"
#include "qt/network/http_client.h"
#include "qt/network/ssl_pinning.h"

Q_LOGGING_CATEGORY(lcExchange, "quelmor.exchange")

namespace quelmor {

namespace {

struct ExchangeContext {
  ExchangeRequest request;
  ExchangeHandlers handlers;
  std::string signatureKey;
};

// The failure guard: the error state, for OTP generation after "Token Expired" on HTTP 401.
void reportError(const ExchangeContext& ctx, const HttpResult& result) {
  if (ctx.request.tokenExpiredOnUnauthorized && result.response &&
      result.response->statusCode == 401) {
    ctx.handlers.failure({kCodeUnauthorized, kTokenExpired});
  }
  ctx.handlers.error();
}

// Maps what the HTTP client delivered onto the flow's states (see the table in the header).
void interpret(const ExchangeContext& ctx, const HttpResult& result) {
  const ExchangeHandlers& h = ctx.handlers;
  try {
    if (!result.ok()) throw std::runtime_error(result.error.toStdString());
    const HttpResponse& response = *result.response;
    if (response.statusCode != 200) {
      h.failure({kCodeUnexpectedStatus, kServerNotReachable});
      return;
    }
    if (!response.json) throw EnvelopeError("the answer is not a JSON object");
    EncApiModel envelope = EncApiModel::fromJson(*response.json);
    std::string plaintext = EncryptionService().decrypt(envelope.value, envelope.date, envelope.tag);
    ApiResponse record = ApiResponse::fromJsonText(plaintext);
    if (h.beforeVerification && h.beforeVerification(record)) return;
    const bool signatureValid = record.signatureValid(ctx.signatureKey);
    if (signatureValid && record.statusCode == 200) {
      h.success(record, ctx.signatureKey);
    } else if (signatureValid) {
      h.failure({std::to_string(record.statusCode), record.body});
    } else {
      h.failure({kCodeSignatureNotValid, kServerNotReachable});
    }
  } catch (const std::exception& e) {
    qCInfo(lcExchange) << "exchange" << ctx.request.path.c_str() << "failed:" << e.what();
    reportError(ctx, result);
  } catch (...) {
    qCInfo(lcExchange) << "exchange" << ctx.request.path.c_str() << "failed";
    reportError(ctx, result);
  }
}

// One running exchange, a child of the state holder that started it.
class ExchangeJob : public QObject {
 public:
  ExchangeJob(QObject* owner, std::shared_ptr<ExchangeContext> ctx)
      : QObject(owner), owner_(owner), ctx_(std::move(ctx)) {}

  void start() {
    QByteArray body;
    HttpHeaders headers;
    QUrl url;
    try {
      // A base address that is not https:// would send the envelope in the clear and accept any
      // answer: that is a broken installation, refused before anything is built or sent.
      url = QUrl(QString::fromStdString(ctx_->request.baseUrl + ctx_->request.path));
      if (QString refusal = insecureAddressError(url); !refusal.isEmpty()) {
        throw std::runtime_error(refusal.toStdString());
      }
      client_ = ctx_->request.client == ClientKind::pinned ? SslPinning().createPinnedClient()
                                                           : HttpClient::createPlain();
      SharedSecrets secrets = SharedSecrets::load();
      TextMap fields = ctx_->handlers.fields ? ctx_->handlers.fields() : TextMap{};
      ctx_->signatureKey = secrets.section(SharedSecrets::kSignatureKey);
      fields["Key"] = ctx_->signatureKey;
      std::string hash = Hashing::createSignature(fields);
      fields["Hash"] = hash;
      fields.erase("Key");  // the signature key itself is never sent
      body = QByteArray::fromStdString(EncryptionService().encrypt(fields).toJson());
      // The PIN and the activation code are in the envelope now; the plain copies go.
      for (auto& [name, value] : fields) wipe(value);
      headers.emplace_back("Content-Type", "application/json");
      for (const auto& [name, value] : ctx_->request.extraHeaders) {
        headers.emplace_back(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
      }
    } catch (const std::exception& e) {
      // The flow would otherwise stay busy with its overlay up; it gets its error state.
      qCWarning(lcExchange) << "exchange" << ctx_->request.path.c_str()
                            << "could not be prepared:" << e.what();
      finish([ctx = ctx_] { ctx->handlers.error(); });
      return;
    } catch (...) {
      qCWarning(lcExchange) << "exchange" << ctx_->request.path.c_str() << "could not be prepared";
      finish([ctx = ctx_] { ctx->handlers.error(); });
      return;
    }
    client_->post(url, body, headers, [this](const HttpResult& result) {
      finish([ctx = ctx_, result] { interpret(*ctx, result); });
    });
  }

 private:
  // Hands the outcome to the owner in its own event-loop turn and ends this job. Nothing of the
  // job is touched by the outcome, so the owner may react by deleting itself.
  template <typename Outcome>
  void finish(Outcome outcome) {
    if (owner_) QMetaObject::invokeMethod(owner_, std::move(outcome), Qt::QueuedConnection);
    deleteLater();
  }

  QPointer<QObject> owner_;
  std::shared_ptr<ExchangeContext> ctx_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace

bool ServiceExchange::run(QObject* owner, ExchangeRequest request, ExchangeHandlers handlers) {
  // Without an owner the outcome would have nowhere to go.
  if (!owner) throw std::invalid_argument("a service exchange needs the state holder that owns it");
  if (handlers.isBusy && handlers.isBusy()) return false;
  if (handlers.busy) handlers.busy();
  auto ctx = std::make_shared<ExchangeContext>();
  ctx->request = std::move(request);
  ctx->handlers = std::move(handlers);
  auto* job = new ExchangeJob(owner, std::move(ctx));
  QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
  return true;
}

}  // namespace quelmor
