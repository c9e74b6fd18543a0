#include "transport/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include "transport/proxy_aware_http_overrides.h"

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
  if (!tlsErrors.isEmpty()) text += QStringLiteral(" (") + tlsErrors.join(QStringLiteral("; ")) + ')';
  return text;
}

// The size of the body when the response says so; -1 when it has no Content-Length or the body
// is compressed (the length then counts compressed bytes, not what is written).
qint64 announcedTotal(QNetworkReply* reply) {
  QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  if (encoding == "gzip" || encoding == "deflate" || encoding == "compress") return -1;
  QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() ? length.toLongLong() : -1;
}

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
  return request;
}

void HttpClient::deliver(HttpDone done, HttpResult result) {
  QMetaObject::invokeMethod(
      this, [done = std::move(done), result = std::move(result)] { done(result); },
      Qt::QueuedConnection);
}

QString insecureAddressError(const QUrl& url) {
  if (url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
      !url.host().isEmpty()) {
    return {};
  }
  return QStringLiteral("refused to send to \"%1\": the token service is reached over https:// only")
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
  QNetworkRequest request = requestFor(url);
  // A redirect answer to a POST is an answer outside 200 to 299, not something to follow.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);

  QNetworkReply* reply = manager_.post(request, body);
  auto tlsErrors = std::make_shared<QStringList>();
  // Certificates that fail verification are refused: the errors are noted for the failure text
  // and never ignored.
  connect(reply, &QNetworkReply::sslErrors, this, [tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& e : errors) tlsErrors->append(e.errorString());
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, tlsErrors, done = std::move(done)] {
    reply->deleteLater();
    HttpResult result;
    if (std::optional<int> status = statusOf(reply)) {
      HttpResponse response;
      response.statusCode = *status;
      response.body = reply->readAll();
      response.contentType = reply->rawHeader("Content-Type");
      if (isJsonMediaType(response.contentType) && !response.body.isEmpty()) {
        auto decoded = nlohmann::json::parse(response.body.constBegin(), response.body.constEnd(),
                                             nullptr, /*allow_exceptions=*/false);
        if (decoded.is_discarded()) {
          result.error = QStringLiteral("the JSON body of the answer cannot be decoded");
        } else {
          response.json = std::move(decoded);
        }
      }
      if (result.error.isEmpty() && !isSuccessStatus(*status)) {
        result.error = QStringLiteral("HTTP status %1").arg(*status);
      }
      result.response = std::move(response);
    } else {
      result.error = describeFailure(reply, *tlsErrors);
      if (result.error.isEmpty()) result.error = QStringLiteral("no response");
    }
    deliver(done, std::move(result));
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

  QNetworkReply* reply = manager_.get(requestFor(url));
  auto tlsErrors = std::make_shared<QStringList>();
  connect(reply, &QNetworkReply::sslErrors, this, [tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& e : errors) tlsErrors->append(e.errorString());
  });
  const auto tooLarge = [options](qint64 bytes) {
    return options.maxBytes >= 0 && bytes > options.maxBytes;
  };
  const QString tooLargeText =
      QStringLiteral("the download is larger than %1 bytes, the most that is accepted").arg(options.maxBytes);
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
    const bool opened =
        options.createNew
            ? target->file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            : target->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) {
      target->writeError = QStringLiteral("cannot write %1: %2").arg(filePath, target->file.errorString());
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
          [this, reply, target, tlsErrors, openTarget, done = std::move(done)] {
            reply->deleteLater();
            HttpResult result;
            std::optional<int> status = statusOf(reply);
            if (status) {
              HttpResponse response;
              response.statusCode = *status;
              response.contentType = reply->rawHeader("Content-Type");
              result.response = std::move(response);
            }
            if (!target->writeError.isEmpty()) {
              result.error = target->writeError;
            } else if (!status) {
              result.error = describeFailure(reply, *tlsErrors);
              if (result.error.isEmpty()) result.error = QStringLiteral("no response");
            } else if (!isSuccessStatus(*status)) {
              result.error = QStringLiteral("HTTP status %1").arg(*status);
            } else if (reply->error() != QNetworkReply::NoError) {
              result.error = reply->errorString();  // the body broke off
            } else if (!openTarget()) {            // an empty body still makes the file
              result.error = target->writeError;
            } else if (!target->file.flush()) {
              result.error = QStringLiteral("cannot write %1").arg(target->file.fileName());
            }
            if (target->opened) target->file.close();
            if (!result.ok() && target->opened) target->file.remove();
            deliver(done, std::move(result));
          });
}

}  // namespace quelmor
