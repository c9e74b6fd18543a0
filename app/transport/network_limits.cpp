#include "transport/network_limits.h"

#include <charconv>
#include <string>

#include <QLoggingCategory>

#include "protocol/config/dot_env.h"

Q_LOGGING_CATEGORY(lcLimits, "quelmor.limits")

namespace quelmor {

namespace {

using std::chrono::milliseconds;

// A download must bring at least this much within every idle period: 16 KiB in 30 s is about
// half a kilobyte a second, slower than any connection that still works.
constexpr qint64 kDownloadProgressBytes = 16 * 1024;

std::optional<NetworkLimits>& overridden() {
  static std::optional<NetworkLimits> limits;
  return limits;
}

// The environment file's value of `key` when it is a shorter time than `current`.
milliseconds shortenedBy(const char* key, milliseconds current) {
  const std::string text = DotEnv::get(key);
  if (text.empty()) return current;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      value < kShortestNetworkLimit.count() || value >= current.count()) {
    qCWarning(lcLimits) << "ignored" << key << "in the environment file: not a whole number of"
                        << "milliseconds from" << kShortestNetworkLimit.count() << "to"
                        << current.count() - 1;
    return current;
  }
  return milliseconds(value);
}

}  // namespace

NetworkLimits NetworkLimits::builtIn() {
  NetworkLimits limits;
  limits.idle = std::chrono::seconds(QUELMOR_NET_IDLE_SECONDS);
  limits.exchange = std::chrono::seconds(QUELMOR_NET_EXCHANGE_SECONDS);
  limits.maxAnswerBytes = QUELMOR_MAX_ANSWER_BYTES;
  limits.downloadProgressBytes = kDownloadProgressBytes;
  return limits;
}

NetworkLimits NetworkLimits::current() {
  if (overridden()) return *overridden();
  NetworkLimits limits = builtIn();
  if (DotEnv::isLoaded()) {
    limits.idle = shortenedBy("http_idle_timeout_ms", limits.idle);
    limits.exchange = shortenedBy("http_exchange_timeout_ms", limits.exchange);
  }
  return limits;
}

ScopedNetworkLimits::ScopedNetworkLimits(const NetworkLimits& limits) : previous_(overridden()) {
  overridden() = limits;
}

ScopedNetworkLimits::~ScopedNetworkLimits() { overridden() = previous_; }

}  // namespace quelmor
