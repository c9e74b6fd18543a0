#pragma once
// How long and how large the program lets the network be. Every exchange with the token service
// and the installer download end on their own:
//  - idle: an exchange that sends and receives no byte for this long fails; a download that
//    receives fewer than `downloadProgressBytes` within this long fails (so a trickle does not keep
//    it alive, while a slow but steady one goes on for as long as it takes);
//  - exchange: one exchange (connection, request and answer) fails after this long in all;
//  - maxAnswerBytes: an answer body of the token service above this size is refused, by its
//    Content-Length and while it is read, before any of it is parsed; Qt's network thread reads
//    no further ahead than one byte past it (kDownloadReadAheadBytes for the download).
// A time-out or a refused answer is a failure of the exchange like a broken connection.
//
// The defaults are build settings (QUELMOR_NET_IDLE_SECONDS, QUELMOR_NET_EXCHANGE_SECONDS,
// QUELMOR_MAX_ANSWER_BYTES). The deployed environment file may shorten the two times with
// "http_idle_timeout_ms" and "http_exchange_timeout_ms" (whole milliseconds, at least 100); a value
// that is not shorter than the build's, or not a number, is ignored: the file can tighten the
// limits, never lift them.

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quelmor {

struct NetworkLimits {
  std::chrono::milliseconds idle{0};
  std::chrono::milliseconds exchange{0};
  qint64 maxAnswerBytes = 0;
  qint64 downloadProgressBytes = 0;

  // The build's limits.
  static NetworkLimits builtIn();
  // The limits in force: the build's, shortened by the environment file when it is loaded, or
  // those of the innermost ScopedNetworkLimits.
  static NetworkLimits current();
};

// How far Qt's network thread may read a download ahead of what has been written to the file
// (the reply's read buffer). An answer of the token service is read at most one byte past its
// size limit ahead (maxAnswerBytes + 1), so the limit holds before the bytes are in memory.
inline constexpr qint64 kDownloadReadAheadBytes = 4 * 1024 * 1024;

// The shortest time the environment file may set; shorter values are ignored.
inline constexpr std::chrono::milliseconds kShortestNetworkLimit{100};

// Replaces the limits in force until the scope ends (tests shorten them so that a time-out shows
// in seconds). UI thread only, like every exchange.
class ScopedNetworkLimits {
 public:
  explicit ScopedNetworkLimits(const NetworkLimits& limits);
  ~ScopedNetworkLimits();
  ScopedNetworkLimits(const ScopedNetworkLimits&) = delete;
  ScopedNetworkLimits& operator=(const ScopedNetworkLimits&) = delete;

 private:
  std::optional<NetworkLimits> previous_;
};

}  // namespace quelmor
