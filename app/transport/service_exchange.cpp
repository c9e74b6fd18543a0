#include "transport/service_exchange.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/crypto_bytes.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/shared_secrets.h"
#include "shell/locator/locator.h"
#include "transport/http_client.h"
#include "transport/service_address.h"
#include "transport/ssl_pinning.h"

Q_LOGGING_CATEGORY(lcExchange, "quelmor.exchange")

namespace quelmor {

namespace {

// Marks one owner's endpoint as in flight from run() until its outcome is delivered, or until
// the exchange ends with its owner. Everything runs on the UI thread, so a plain set serves.
class InFlight {
 public:
  using Key = std::pair<const QObject*, std::string>;

  // Nothing when the same owner's endpoint is already in flight.
  static std::unique_ptr<InFlight> claim(const QObject* owner, const std::string& path) {
    Key key{owner, path};
    if (!running().insert(key).second) return nullptr;
    return std::unique_ptr<InFlight>(new InFlight(std::move(key)));
  }
  ~InFlight() { running().erase(key_); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  explicit InFlight(Key key) : key_(std::move(key)) {}
  static std::set<Key>& running() {
    static std::set<Key> keys;
    return keys;
  }
  Key key_;
};

struct ExchangeContext {
  ExchangeRequest request;
  ExchangeHandlers handlers;
  std::unique_ptr<InFlight> inFlight;
  // Loaded once when the request is prepared; dropped (wiped) once the outcome is handled.
  std::optional<SharedSecrets> secrets;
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
    const SharedSecrets& secrets = ctx.secrets.value();
    std::string plaintext = locator().get<EncryptionService>().decrypt(secrets, envelope.value,
                                                                       envelope.date, envelope.tag);
    ApiResponse record = ApiResponse::fromJsonText(plaintext);
    if (h.beforeVerification && h.beforeVerification(record)) return;
    const std::string_view signatureKey = secrets.section(SharedSecrets::kSignatureKey);
    const bool signatureValid = record.signatureValid(signatureKey);
    if (signatureValid && record.statusCode == 200) {
      h.success(record, MessageSigner(signatureKey));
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
      // Unset at start-up is a broken installation; so is a base address that is not https://.
      // Both are refused before anything is built or sent.
      url = serviceUrl(ctx_->request.path);
      client_ = ctx_->request.client == ClientKind::pinned
                    ? locator().get<SslPinning>().createPinnedClient()
                    : HttpClient::createPlain();
      const SharedSecrets& secrets = ctx_->secrets.emplace(SharedSecrets::load());
      TextMap fields = ctx_->handlers.fields ? ctx_->handlers.fields(secrets) : TextMap{};
      // Signed with "Key" added; the map sent holds the fields and "Hash", never the key.
      std::string hash = MessageSigner(secrets.section(SharedSecrets::kSignatureKey)).sign(fields);
      fields["Hash"] = std::move(hash);
      body = QByteArray::fromStdString(
          locator().get<EncryptionService>().encrypt(secrets, fields).toJson());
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
    // The answer is moved from the client to the outcome, never copied.
    client_->post(url, body, headers, [this](HttpResult result) {
      finish([ctx = ctx_, result = std::move(result)] { interpret(*ctx, result); });
    });
  }

 private:
  // Hands the outcome to the owner in its own event-loop turn and ends this job. Nothing of the
  // job is touched by the outcome, so the owner may react by deleting itself. The endpoint is
  // free again when the outcome starts (a flow may start its next request from it); the secrets
  // go when it has been handled.
  template <typename Outcome>
  void finish(Outcome outcome) {
    if (owner_) {
      QMetaObject::invokeMethod(
          owner_,
          [ctx = ctx_, outcome = std::move(outcome)]() mutable {
            ctx->inFlight.reset();
            outcome();
            ctx->secrets.reset();
          },
          Qt::QueuedConnection);
    }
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
  std::unique_ptr<InFlight> inFlight = InFlight::claim(owner, request.path);
  if (!inFlight) return false;
  if (handlers.busy) handlers.busy();
  auto ctx = std::make_shared<ExchangeContext>();
  ctx->inFlight = std::move(inFlight);
  ctx->request = std::move(request);
  ctx->handlers = std::move(handlers);
  auto* job = new ExchangeJob(owner, std::move(ctx));
  QMetaObject::invokeMethod(
      job, [job] { job->start(); }, Qt::QueuedConnection);
  return true;
}

}  // namespace quelmor
