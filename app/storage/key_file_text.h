#pragma once
// The decrypted text of the protected key file: a UTF-8 JSON object whose string members are the
// entries, in the order they are written. Members of other types are dropped. Kept apart from the
// file handling so that the reader can be fuzzed on its own.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure_buffer.h"

namespace quelmor::storage {

inline constexpr const char* kNotAnObject = "JSON is not an object.";

// The text cannot be read. what() is the reason the caller reports ("JSON is not an object.",
// the JSON parser's error, ...); logLine() is the developer line that says which step refused it.
class KeyFileTextError : public std::runtime_error {
 public:
  KeyFileTextError(std::string logLine, const std::string& reason)
      : std::runtime_error(reason), logLine_(std::move(logLine)) {}
  const std::string& logLine() const { return logLine_; }

 private:
  std::string logLine_;
};

// The entry texts are secrets (the store key): they stay in wiped buffers.
using KeyFileEntries = std::vector<std::pair<std::string, SecureBuffer>>;

// The entries of a decrypted key file text, or KeyFileTextError when the text is not strict UTF-8,
// not JSON, or not a JSON object.
KeyFileEntries readKeyFileText(std::string_view plain);

}  // namespace quelmor::storage
