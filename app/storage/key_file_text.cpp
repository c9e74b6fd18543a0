#include "storage/key_file_text.h"

#include <string>

#include "base/secret_json.h"

namespace quelmor::storage {

namespace {

// Parsed and checked in wiped memory: the text holds the store key.
using Json = WipedJson;

// Strict UTF-8 check: the JSON serializer refuses malformed sequences (overlong forms,
// surrogates, code points above U+10FFFF) with its default error handling.
bool isStrictUtf8(std::string_view text) {
  try {
    (void)Json(Json::string_t(text.data(), text.size())).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

}  // namespace

KeyFileEntries readKeyFileText(std::string_view plain) {
  if (!isStrictUtf8(plain)) {
    throw KeyFileTextError("Failed to decrypt data: Invalid UTF-8 data.", "Invalid UTF-8 data.");
  }
  Json document;
  try {
    document = Json::parse(plain);
  } catch (const Json::parse_error& e) {
    // The parser's own message quotes the text it last read, which may be a stored key: only the
    // position goes into the log and the error.
    std::string reason = "Syntax error at byte " + std::to_string(e.byte) + ".";
    throw KeyFileTextError("Failed to parse JSON: " + reason, reason);
  } catch (const Json::exception&) {
    // A number beyond double range ("1e999") is out_of_range: text that is not usable JSON
    // either. Its message is not passed on for the same reason.
    const std::string reason = "A number is out of range.";
    throw KeyFileTextError("Failed to parse JSON: " + reason, reason);
  }
  if (!document.is_object()) {
    throw KeyFileTextError("Failed to parse JSON: Not an object.", kNotAnObject);
  }
  KeyFileEntries entries;
  for (const auto& [name, value] : document.items()) {
    if (!value.is_string()) continue;
    const auto& text = value.get_ref<const Json::string_t&>();
    entries.emplace_back(std::string(name.data(), name.size()),
                         SecureBuffer::copyOf(std::string_view(text.data(), text.size())));
  }
  return entries;
}

}  // namespace quelmor::storage
