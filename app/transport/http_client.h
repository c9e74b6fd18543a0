#pragma once
// The program's HTTP client: one QNetworkAccessManager per client, made fresh for one exchange
// or one download and dropped afterwards. Every client goes through the process-wide proxy
// override (ProxyAwareHttpOverrides::configureClient), pinned or plain.
//
// The contract the callers rely on:
//  - post(): a POST with a text body and headers. A status from 200 to 299 is a success; any
//    other status is a failure that carries the response (status and body); a failure before any
//    response (connection refused, name not found, TLS handshake refused, proxy unreachable) is a
//    failure without a response. A body whose media type is JSON is decoded (HttpResponse::json),
//    nested at most kMaxJsonDepth deep.
//    The POST is sent once: when its connection breaks, Qt's resend of the request is refused and
//    the request fails (a signed request is never repeated behind the customer's back). It ends
//    on its own after the time limits of NetworkLimits, and an answer body above its size limit
//    is refused before it is parsed (a failure that carries the status, with an empty body);
//    Qt's network thread reads at most one byte past that limit ahead of it.
//  - download(): a GET streamed into a file, with progress (received, total; total is -1 when the
//    size is unknown), optionally limited in size and into a file it creates itself. It fails
//    when it stops progressing (NetworkLimits: idle, downloadProgressBytes); it has no limit in
//    time as long as it progresses. A failure removes the partly written file. Qt's network
//    thread reads at most kDownloadReadAheadBytes ahead of what has been written.
//  - Every request speaks HTTP/1.1: nothing the program sends needs HTTP/2.
//  - Only https:// addresses are served: any other is refused before a connection is made, as a
//    failure without a response (nothing of the request ever leaves in the clear).
// Results are delivered from the event loop (never from inside the call), so a callback may drop
// the client it came from.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelmor {

struct HttpResponse {
  int statusCode = 0;
  QByteArray body;         // empty for a download: the body went into the file
  QByteArray contentType;  // the Content-Type header as received
  // The decoded body when the media type is JSON (application/json, text/json or "+json") and the
  // body is not empty; otherwise the body is text.
  std::optional<nlohmann::json> json;
};

struct HttpResult {
  std::optional<HttpResponse> response;  // none: no response arrived
  QString error;                         // empty exactly when the request succeeded

  bool ok() const { return error.isEmpty(); }
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;
// The result is handed over whole (moved, never copied).
using HttpDone = std::function<void(HttpResult)>;
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

struct DownloadOptions {
  // A body larger than this is refused: by its Content-Length before anything is written, and
  // while it streams when the size was not announced. -1: no limit.
  qint64 maxBytes = -1;
  // Create the file only when nothing is at the path yet (not even a link); otherwise an existing
  // file is overwritten from the start.
  bool createNew = false;
};

class HttpClient : public QObject {
  Q_OBJECT

 public:
  // The plain client: the platform's default TLS validation (the system's trusted authorities).
  // The program itself uses it for nothing: every request and the installer download are pinned.
  static std::unique_ptr<HttpClient> createPlain();

  // A client whose every request uses `tls` when given (the pinned client, see SslPinning), or
  // the platform's default TLS configuration when not.
  explicit HttpClient(std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
  ~HttpClient() override;

  bool isPinned() const { return tls_.has_value(); }
  const QNetworkAccessManager& manager() const { return manager_; }

  void post(const QUrl& url, const QByteArray& body, const HttpHeaders& headers, HttpDone done);

  // Streams the body of a GET into `filePath` (parent folders are made; see DownloadOptions for an
  // existing file and the size limit). `progress` is called as data arrives.
  void download(const QUrl& url, const QString& filePath, DownloadProgress progress, HttpDone done,
                DownloadOptions options = {});

 private:
  QNetworkRequest requestFor(const QUrl& url) const;
  void deliver(HttpDone done, HttpResult result);

  QNetworkAccessManager manager_;
  std::optional<QSslConfiguration> tls_;
};

// The refusal text for an address that is not https://, or an empty text for an https one.
QString insecureAddressError(const QUrl& url);

// True for application/json, text/json and any "+json" media type (parameters ignored).
bool isJsonMediaType(const QByteArray& contentType);

}  // namespace quelmor
