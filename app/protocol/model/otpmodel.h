#pragma once
// A generated code and the millisecond timestamp it was made for.

#include <cstdint>
#include <string>

namespace quelmor {

struct Otpmodel {
  std::string oTP;
  std::int64_t milliSecondSinceEpoch = 0;
};

}  // namespace quelmor
