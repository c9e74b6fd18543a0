#include "transport/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/bounded_json.h"
#include "transport/network_limits.h"
#include "transport/proxy_aware_http_overrides.h"
#include "transport/reply_watch.h"

namespace quelmor {

namespace {

std::optional<int> statusOf(QNetworkReply* reply) {
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

QString describeFailure(QNetworkReply* reply, const QStringList& tlsErrors) {
  QString text = reply->errorString();
  if (!tlsErrors.isEmpty())
    text += QStringLiteral(" (") + tlsErrors.join(QStringLiteral("; ")) + ')';
  return text;
}

// What every finished request starts from: the status and media type when an answer came, and
// the failure that ended it before its body counts: a time limit (`watchReason`), a refusal of
// our own while reading (`ownRefusal`), or no answer at all.
HttpResult finishedResult(QNetworkReply* reply, const std::optional<int>& status,
                          const QString& watchReason, const QString& ownRefusal,
                          const QStringList& tlsErrors) {
  HttpResult result;
  if (status) {
    HttpResponse response;
    response.statusCode = *status;
    response.contentType = reply->rawHeader("Content-Type");
    result.response = std::move(response);
  }
  if (!watchReason.isEmpty()) {
    result.error = watchReason;
  } else if (!ownRefusal.isEmpty()) {
    result.error = ownRefusal;
  } else if (!status) {
    result.error = describeFailure(reply, tlsErrors);
    if (result.error.isEmpty()) result.error = QStringLiteral("no response");
  }
  return result;
}

// The size of the body when the response says so; -1 when it has no Content-Length or the body
// is compressed (the length then counts compressed bytes, not what is written).
qint64 announcedTotal(QNetworkReply* reply) {
  QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  if (encoding == "gzip" || encoding == "deflate" || encoding == "compress") return -1;
  QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() ? length.toLongLong() : -1;
}

// Lets Qt's network thread read no further ahead of this thread than `bytes` (the reply's read
// buffer; unset, it reads all it gets while this thread is busy elsewhere). Qt hands the size to
// its network thread through a signal that only reaches it once the request has started: a GET
// starts inside get(), but a POST with a body starts from the event loop after post() has returned,
// so the size is set again then (the request is sent before any byte of the answer can come).
void limitReadAhead(QNetworkReply* reply, qint64 bytes) {
  reply->setReadBufferSize(bytes);
  QMetaObject::invokeMethod(
      reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
}

// The body of a POST, readable once. When a connection closes before its answer, Qt sends the
// request again by rewinding the body; this body cannot be rewound (a sequential device, which Qt
// does not copy when the length is given and buffering is turned off), so the request fails
// instead of reaching the service twice.
class OneShotBody : public QIODevice {
 public:
  explicit OneShotBody(QByteArray data) : data_(std::move(data)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return data_.size() - position_ + QIODevice::bytesAvailable();
  }
  bool reset() override { return false; }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 count = std::min(max, data_.size() - position_);
    std::memcpy(out, data_.constData() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 position_ = 0;
};

}  // namespace

bool isJsonMediaType(const QByteArray& contentType) {
  QByteArray media = contentType;
  if (int semicolon = media.indexOf(';'); semicolon >= 0) media.truncate(semicolon);
  media = media.trimmed().toLower();
  return media == "application/json" || media == "text/json" || media.endsWith("+json");
}

std::unique_ptr<HttpClient> HttpClient::createPlain() {
  return std::make_unique<HttpClient>(std::nullopt);
}

HttpClient::HttpClient(std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent), tls_(std::move(tls)) {
  ProxyAwareHttpOverrides::configureClient(manager_);
}

HttpClient::~HttpClient() {
  // Replies still running go with the manager; nothing of theirs may reach this half-destroyed
  // client, so their results are not delivered.
  for (QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) reply->disconnect(this);
}

QNetworkRequest HttpClient::requestFor(const QUrl& url) const {
  QNetworkRequest request(url);
  if (tls_) request.setSslConfiguration(*tls_);
  // HTTP/1.1 only: the service needs nothing more, and the HTTP/2 stack of the Qt we ship has
  // known faults (HPACK header sizes) that this keeps out of reach.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  return request;
}

void HttpClient::deliver(HttpDone done, HttpResult result) {
  QMetaObject::invokeMethod(
      this,
      [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
      Qt::QueuedConnection);
}

QString insecureAddressError(const QUrl& url) {
  if (url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
      !url.host().isEmpty()) {
    return {};
  }
  return QStringLiteral(
             "refused to send to \"%1\": the token service is reached over https:// only")
      .arg(url.toString(QUrl::RemoveUserInfo));
}

void HttpClient::post(const QUrl& url, const QByteArray& body, const HttpHeaders& headers,
                      HttpDone done) {
  if (QString refusal = insecureAddressError(url); !refusal.isEmpty()) {
    HttpResult result;
    result.error = refusal;
    deliver(std::move(done), std::move(result));
    return;
  }
  const NetworkLimits limits = NetworkLimits::current();
  QNetworkRequest request = requestFor(url);
  // A redirect answer to a POST is an answer outside 200 to 299, not something to follow.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // The answer's bytes are the body as sent: nothing is inflated beyond the size limit.
  request.setRawHeader("Accept-Encoding", "identity");
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  // Sent once (OneShotBody): with its length known and buffering off, Qt reads the body from the
  // device as it sends and cannot rewind it for a second attempt.
  request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto* upload = new OneShotBody(body);

  QNetworkReply* reply = manager_.post(request, upload);
  upload->setParent(reply);
  // Qt's network thread reads no further ahead than one byte past the limit: an answer that
  // passes it is refused before more of it is in memory.
  limitReadAhead(reply, limits.maxAnswerBytes + 1);
  auto* watch = new ReplyWatch(reply, WatchLimits{limits.idle, 1, limits.exchange});
  struct Answer {
    QByteArray body;
    QString refusal;  // why the body was refused
  };
  auto answer = std::make_shared<Answer>();
  const qint64 maxBytes = limits.maxAnswerBytes;
  const auto refuse = [reply, answer, maxBytes] {
    answer->refusal =
        QStringLiteral("the answer is larger than %1 bytes, the most that is accepted")
            .arg(maxBytes);
    answer->body.clear();
    reply->abort();
  };
  // An answer that announces more than the limit is refused before any of it is read; one that
  // does not say its size is refused as soon as it passes the limit.
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, answer, maxBytes, refuse] {
    if (answer->refusal.isEmpty() && announcedTotal(reply) > maxBytes) refuse();
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply, answer, maxBytes, refuse] {
    if (!answer->refusal.isEmpty()) return;
    if (answer->body.size() + reply->bytesAvailable() > maxBytes) {
      refuse();
      return;
    }
    answer->body += reply->readAll();
  });
  auto tlsErrors = std::make_shared<QStringList>();
  // Certificates that fail verification are refused: the errors are noted for the failure text
  // and never ignored.
  connect(reply, &QNetworkReply::sslErrors, this, [tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& e : errors) tlsErrors->append(e.errorString());
  });
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, watch, answer, maxBytes, tlsErrors, done = std::move(done)]() mutable {
            reply->deleteLater();
            const std::optional<int> status = statusOf(reply);
            HttpResult result =
                finishedResult(reply, status, watch->reason(), answer->refusal, *tlsErrors);
            if (!result.error.isEmpty()) {
              // ended by a limit, a refusal of ours, or no answer at all
            } else if (reply->error() != QNetworkReply::NoError && isSuccessStatus(*status)) {
              result.error = reply->errorString();  // the body broke off
            } else if (answer->body.size() + reply->bytesAvailable() > maxBytes) {
              result.error =
                  QStringLiteral("the answer is larger than %1 bytes, the most that is accepted")
                      .arg(maxBytes);
            } else {
              HttpResponse& response = *result.response;
              response.body = std::move(answer->body);
              response.body += reply->readAll();
              if (isJsonMediaType(response.contentType) && !response.body.isEmpty()) {
                auto decoded = parseBoundedJson(std::string_view(
                    response.body.constData(), static_cast<std::size_t>(response.body.size())));
                if (decoded.is_discarded()) {
                  result.error = QStringLiteral("the JSON body of the answer cannot be decoded");
                } else {
                  response.json = std::move(decoded);
                }
              }
              if (result.error.isEmpty() && !isSuccessStatus(*status)) {
                result.error = QStringLiteral("HTTP status %1").arg(*status);
              }
            }
            deliver(std::move(done), std::move(result));
          });
}

void HttpClient::download(const QUrl& url, const QString& filePath, DownloadProgress progress,
                          HttpDone done, DownloadOptions options) {
  if (QString refusal = insecureAddressError(url); !refusal.isEmpty()) {
    HttpResult result;
    result.error = refusal;
    deliver(std::move(done), std::move(result));
    return;
  }
  struct Target {
    QFile file;
    qint64 received = 0;
    qint64 total = -1;
    bool opened = false;
    QString writeError;
  };
  auto target = std::make_shared<Target>();
  target->file.setFileName(filePath);

  const NetworkLimits limits = NetworkLimits::current();
  QNetworkReply* reply = manager_.get(requestFor(url));
  // The body goes to the file as it arrives; the network thread reads a few MiB ahead at most.
  limitReadAhead(reply, kDownloadReadAheadBytes);
  // No limit in time: a slow download goes on as long as it keeps bringing bytes.
  auto* watch = new ReplyWatch(reply, WatchLimits{limits.idle, limits.downloadProgressBytes, {}});
  auto tlsErrors = std::make_shared<QStringList>();
  connect(reply, &QNetworkReply::sslErrors, this, [tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& e : errors) tlsErrors->append(e.errorString());
  });
  const auto tooLarge = [options](qint64 bytes) {
    return options.maxBytes >= 0 && bytes > options.maxBytes;
  };
  const QString tooLargeText =
      QStringLiteral("the download is larger than %1 bytes, the most that is accepted")
          .arg(options.maxBytes);
  // A size announced beyond the limit ends the download before any of it is written.
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, target, tooLarge, tooLargeText] {
    std::optional<int> status = statusOf(reply);
    if (!status || !isSuccessStatus(*status) || !target->writeError.isEmpty()) return;
    if (const qint64 announced = announcedTotal(reply); tooLarge(announced)) {
      target->writeError = tooLargeText;
      reply->abort();
    }
  });
  auto openTarget = [target, filePath, options] {
    if (target->opened) return true;
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // NewOnly creates the file exclusively (O_EXCL, CREATE_NEW): a link at the path is not
    // followed. Such a file is the owner's alone, whatever the umask.
    const bool opened = options.createNew
                            ? target->file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                                QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                            : target->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) {
      target->writeError =
          QStringLiteral("cannot write %1: %2").arg(filePath, target->file.errorString());
      return false;
    }
    target->opened = true;
    return true;
  };
  connect(reply, &QNetworkReply::readyRead, this,
          [reply, target, openTarget, progress, tooLarge, tooLargeText] {
            std::optional<int> status = statusOf(reply);
            QByteArray chunk = reply->readAll();
            // Only a successful answer's body becomes the file; an error page is dropped.
            if (!status || !isSuccessStatus(*status) || !target->writeError.isEmpty()) return;
            if (!target->opened) {
              target->total = announcedTotal(reply);
              if (!openTarget()) {
                reply->abort();
                return;
              }
            }
            if (tooLarge(target->received + chunk.size())) {
              target->writeError = tooLargeText;
              reply->abort();
              return;
            }
            if (target->file.write(chunk) != chunk.size()) {
              target->writeError = QStringLiteral("cannot write %1: %2")
                                       .arg(target->file.fileName(), target->file.errorString());
              reply->abort();
              return;
            }
            target->received += chunk.size();
            if (progress) progress(target->received, target->total);
          });
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, watch, target, tlsErrors, openTarget, done = std::move(done)]() mutable {
            reply->deleteLater();
            const std::optional<int> status = statusOf(reply);
            HttpResult result =
                finishedResult(reply, status, watch->reason(), target->writeError, *tlsErrors);
            if (!result.error.isEmpty()) {
              // ended by a limit, a refusal of ours, or no answer at all
            } else if (!isSuccessStatus(*status)) {
              result.error = QStringLiteral("HTTP status %1").arg(*status);
            } else if (reply->error() != QNetworkReply::NoError) {
              result.error = reply->errorString();  // the body broke off
            } else if (!openTarget()) {             // an empty body still makes the file
              result.error = target->writeError;
            } else if (!target->file.flush()) {
              result.error = QStringLiteral("cannot write %1").arg(target->file.fileName());
            }
            if (target->opened) target->file.close();
            if (!result.ok() && target->opened) target->file.remove();
            deliver(std::move(done), std::move(result));
          });
}

}  // namespace quelmor
