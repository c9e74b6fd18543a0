/*
 * Formats a time span as two-digit text and passes a QTimer's timeouts on as ticked(), so
 * listeners need only the Ticker interface.
 */
#include "client/home/countdown.h"

#include <QTimer>

namespace quelmor::home {

QString formatDuration(std::chrono::microseconds remaining) {
  using namespace std::chrono;
  const auto minutes = duration_cast<std::chrono::minutes>(remaining).count() % 60;
  // Counted from the whole span, not from what the minutes leave: 90.5 s gives 90, and 90 % 60
  // shows 30.
  const auto seconds = duration_cast<std::chrono::seconds>(remaining).count() % 60;
  auto twoDigits = [](long long n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
  };
  return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

TimerTicker::TimerTicker(QObject* parent) : Ticker(parent), timer_(new QTimer(this)) {
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &Ticker::ticked);
}

void TimerTicker::start(std::chrono::milliseconds period) { timer_->start(period); }
void TimerTicker::stop() { timer_->stop(); }
bool TimerTicker::isActive() const { return timer_->isActive(); }

}  // namespace quelmor::home
