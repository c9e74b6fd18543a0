#pragma once
// Ends a network request that stops making progress or takes too long, so that no exchange or
// download can wait forever behind the customer's progress overlay. Progress is bytes sent or
// received: within every `idle` period at least `progressBytes` must move, else the request is
// aborted; with `total` set, it is aborted after that long whatever it does. The watch belongs to
// the reply (a child of it) and ends with it.

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quelmor {

struct WatchLimits {
  std::chrono::milliseconds idle{0};
  qint64 progressBytes = 1;  // 1: any byte counts as progress
  std::optional<std::chrono::milliseconds> total;
};

class ReplyWatch : public QObject {
 public:
  ReplyWatch(QNetworkReply* reply, const WatchLimits& limits);

  // Why the watch aborted the reply; empty while it has not.
  const QString& reason() const { return reason_; }

 private:
  void progressed(qint64 bytes);
  void expire(const QString& why);

  QNetworkReply* reply_;
  WatchLimits limits_;
  QTimer idle_;
  QTimer total_;
  qint64 sent_ = 0;
  qint64 received_ = 0;
  qint64 sinceRestart_ = 0;
  QString reason_;
};

}  // namespace quelmor
