// quelmor-tool code | sign | encrypt | decrypt

#include <charconv>
#include <iostream>

#include <nlohmann/json.hpp>

#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/shared_secrets.h"
#include "protocol/services/totp_services.h"
#include "tool_commands.h"

namespace quelmor::tool {

namespace {

// Takes the text only if from_chars consumes it all: "30s" yields 30 but stops at the "s", so the
// end check refuses it. Empty text, a leading space or plus sign, and a number too large for Int
// are refused too.
template <typename Int>
Int parseInteger(const std::string& text, const std::string& what) {
  Int value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw ToolError(what + " must be a whole number, got '" + text + "'", 2);
  }
  return value;
}

SharedSecrets secretsFrom(const Args& args) {
  return SharedSecrets::fromText(readFile(args.required("--secrets")));
}

// A JSON object whose values are all text, kept in the order it was written.
TextMap readTextMap(const std::string& text) {
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw ToolError("standard input is not JSON");
  if (!parsed.is_object()) throw ToolError("standard input is not a JSON object");
  TextMap map;
  for (auto& [key, value] : parsed.items()) {
    // Numbers, booleans, null and nested values are refused rather than converted; an empty object
    // gives an empty map.
    if (!value.is_string()) throw ToolError("value of \"" + key + "\" is not text");
    map[key] = value.get<std::string>();
  }
  return map;
}

}  // namespace

int codeCommand(const Args& args) {
  args.allowOnly({"--secrets", "--ms", "--digits"});
  auto ms = parseInteger<std::int64_t>(args.required("--ms"), "--ms");
  auto digits = parseInteger<int>(args.required("--digits"), "--digits");
  // parseInteger accepts a minus sign for a signed type, so "-1" gets this far; zero passes.
  if (digits < 0) throw ToolError("--digits must not be negative", 2);
  // The secrets file is read only here, after both numbers have been accepted.
  std::cout << TOTPServices::generateFrom(secretsFrom(args), ms, digits).oTP << "\n";
  return 0;
}

int signCommand(const Args& args) {
  args.allowOnly({});
  std::cout << Hashing::createSignature(readTextMap(readAllStdin())) << "\n";
  return 0;
}

int encryptCommand(const Args& args) {
  args.allowOnly({"--secrets", "--date"});
  // Parsed before the secrets file and standard input are read, so a bad date fails without
  // consuming the input.
  auto date = DateTime::parseIso8601(args.required("--date"));
  if (!date) throw ToolError("--date is not an ISO 8601 date-time", 2);
  SharedSecrets secrets = secretsFrom(args);
  TextMap map = readTextMap(readAllStdin());
  std::cout << EncryptionService::encryptAt(secrets, map, *date).toJson() << "\n";
  return 0;
}

int decryptCommand(const Args& args) {
  args.allowOnly({"--secrets"});
  SharedSecrets secrets = secretsFrom(args);
  // Starts as the failure text, so an envelope that cannot be parsed prints the same result as a
  // failed decryption; the detail goes to standard error only.
  std::string result = EncryptionService::kDecryptFailure;
  try {
    EncApiModel envelope = EncApiModel::fromJsonText(readAllStdin());
    result = EncryptionService::decryptWith(secrets, envelope.value, envelope.date, envelope.tag);
  } catch (const EnvelopeError& e) {
    std::cerr << "quelmor-tool decrypt: " << e.what() << "\n";
  }
  std::cout << result << "\n";
  // Failure is recognised by comparing the text, which has already been printed to standard output
  // when 1 is returned.
  return result == EncryptionService::kDecryptFailure ? 1 : 0;
}

}  // namespace quelmor::tool
