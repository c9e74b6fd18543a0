#pragma once
// The time-based decimal code behind the serial number and the local half of every one-time
// password: SHA-256 over the generator secret with the timestamp bytes woven into it, then the
// dynamic truncation of RFC 4226.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/date_time.h"
#include "protocol/model/otpmodel.h"
#include "protocol/services/shared_secrets.h"

namespace quelmor {

class TOTPServices {
 public:
  static constexpr std::size_t kSecretBytes = 117;
  static constexpr std::size_t kChunkBytes = 13;
  static constexpr std::size_t kMessageBytes = 125;

  // Code for the instant of `time` with the deployed secrets. Throws when the asset is
  // unreadable or the generator secret is shorter than 117 bytes.
  Otpmodel generate(const DateTime& time, int digits) const;
  // The same with secrets already loaded (a request's own). Throws when the generator secret is
  // shorter than 117 bytes.
  Otpmodel generate(const SharedSecrets& secrets, const DateTime& time, int digits) const;
  // The same for a given secrets text and millisecond timestamp.
  static Otpmodel generateFrom(const SharedSecrets& secrets, std::int64_t ms, int digits);

  // The 125-byte generator message (exposed for diagnostics and tests).
  static std::array<std::uint8_t, kMessageBytes> message(std::string_view secret, std::int64_t ms);
};

}  // namespace quelmor
