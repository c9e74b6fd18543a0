#pragma once
// The home screen's countdown: the text of the time left (minutes and seconds, no hours) and the
// one-second ticker behind it, which tests replace with one they tick by hand.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace quelmor::home {

// "mm:ss" of the whole minutes remainder 60 and the whole seconds remainder 60 (both truncated
// toward zero): 61 minutes show "01:00".
QString formatDuration(std::chrono::microseconds remaining);

// A periodic ticker: started, it emits ticked() once per period until stopped.
class Ticker : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual void start(std::chrono::milliseconds period) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

 signals:
  void ticked();
};

// The real one, on a QTimer.
class TimerTicker : public Ticker {
  Q_OBJECT

 public:
  explicit TimerTicker(QObject* parent = nullptr);
  void start(std::chrono::milliseconds period) override;
  void stop() override;
  bool isActive() const override;

 private:
  QTimer* timer_;
};

using TickerFactory = std::function<std::unique_ptr<Ticker>()>;

}  // namespace quelmor::home
