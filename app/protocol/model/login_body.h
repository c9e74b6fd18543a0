#pragma once
// Reads the body of the successful login answer: the auth code (the bearer credential of
// one-time password requests) and whether an optional update is offered. The reading is strict:
// the text must be a JSON object; "authCode", "updateAvailable" and "UpdateMessage" must each be
// a string or absent (null counts as absent); "YES" (exactly) offers an update and then needs
// "UpdateMessage"; "authCode" is always required. Plain C++, so that the reader can be fuzzed on
// its own.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor {

// The login body could not be read.
class LoginBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoginBody {
  std::string authCode;
  std::optional<std::string> updateMessage;  // set only when an update is offered
};

// Throws LoginBodyError for a body the rules above refuse.
LoginBody readLoginBody(std::string_view text);

}  // namespace quelmor
