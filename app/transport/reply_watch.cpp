#include "transport/reply_watch.h"

namespace quelmor {

namespace {

QString seconds(std::chrono::milliseconds time) {
  return QString::number(static_cast<double>(time.count()) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

}  // namespace

ReplyWatch::ReplyWatch(QNetworkReply* reply, const WatchLimits& limits)
    : QObject(reply), reply_(reply), limits_(limits) {
  idle_.setSingleShot(true);
  idle_.setInterval(limits_.idle);
  connect(&idle_, &QTimer::timeout, this, [this] {
    expire(limits_.progressBytes > 1
               ? QStringLiteral("fewer than %1 bytes arrived within %2")
                     .arg(limits_.progressBytes)
                     .arg(seconds(limits_.idle))
               : QStringLiteral("no bytes moved for %1").arg(seconds(limits_.idle)));
  });
  idle_.start();
  if (limits_.total) {
    total_.setSingleShot(true);
    total_.setInterval(*limits_.total);
    connect(&total_, &QTimer::timeout, this, [this] {
      expire(QStringLiteral("no complete answer within %1").arg(seconds(*limits_.total)));
    });
    total_.start();
  }
  connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
    progressed(sent - sent_);
    sent_ = sent;
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    progressed(received - received_);
    received_ = received;
  });
  // An answer's header counts as a sign of life for an exchange (its body may be empty).
  connect(reply, &QNetworkReply::metaDataChanged, this, [this] { progressed(1); });
  connect(reply, &QNetworkReply::finished, this, [this] {
    idle_.stop();
    total_.stop();
  });
}

void ReplyWatch::progressed(qint64 bytes) {
  if (bytes <= 0 || !idle_.isActive()) return;
  sinceRestart_ += bytes;
  if (sinceRestart_ < limits_.progressBytes) return;
  sinceRestart_ = 0;
  idle_.start();
}

void ReplyWatch::expire(const QString& why) {
  if (!reason_.isEmpty() || reply_->isFinished()) return;
  reason_ = why;
  idle_.stop();
  total_.stop();
  reply_->abort();
}

}  // namespace quelmor
