#pragma once
// The encrypted envelope {"value", "tag", "date"} of every request and response body.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/date_time.h"

namespace quelmor {

class EnvelopeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EncApiModel {
  std::string value;  // Base64 of the AES-GCM ciphertext
  std::string tag;    // Base64 of the 16-byte tag
  DateTime date;      // the instant whose calendar date went into the nonce

  // Compact JSON with the keys in the order "value", "tag", "date"; the date as UTC ISO 8601.
  std::string toJson() const;

  // Reads an envelope from a JSON object. Throws EnvelopeError when "value", "tag" or "date" is
  // missing or not text, or the date cannot be read.
  static EncApiModel fromJson(const nlohmann::json& object);
  // Parses the text as JSON first; non-JSON text is an EnvelopeError too.
  static EncApiModel fromJsonText(std::string_view text);

  // The envelope's date reader: the text before the first "+" (if any), read as ISO 8601.
  static DateTime readDate(std::string_view text);
};

}  // namespace quelmor
