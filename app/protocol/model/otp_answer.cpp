#include "protocol/model/otp_answer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/bounded_json.h"
#include "base/crypto_bytes.h"
#include "base/date_time.h"
#include "base/text_map.h"
#include "protocol/model/otp_lengths.h"
#include "protocol/services/message_signer.h"

namespace quelmor {

namespace {

// The text form of a JSON value as the body signature covers it: a string as it is, a number,
// true, false or null as its JSON text (an integer in decimal, as it was received). An array or an
// object can never be a validity: the body is refused rather than written out again to be signed.
std::string textForm(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return "null";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_structured()) throw OtpAnswerError(std::string("\"") + key + "\" is not a value");
  return it->dump();
}

int integerValue(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) {
    throw OtpAnswerError(std::string("\"") + key + "\" is not an integer");
  }
  const std::int64_t value =
      it->is_number_unsigned()
          ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                it->get<std::uint64_t>(),
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
          : it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw OtpAnswerError(std::string("\"") + key + "\" is out of range");
  }
  return static_cast<int>(value);
}

}  // namespace

std::string signedDateOf(const std::string& isoDateTime) {
  const std::optional<DateTime> date = DateTime::parseIso8601(isoDateTime);
  if (!date) throw OtpAnswerError("\"date\" is not an ISO 8601 date-time");
  // The reader keeps the written fields without a zone and with "Z", and converts a text with
  // an offset to the UTC instant: exactly the fields the signature covers.
  return date->toDayMonthYear();
}

std::string weave(const std::string& localHalf, const std::string& issuedHalf) {
  const std::u32string local = utf8ToUtf32(localHalf);
  const std::u32string issued = utf8ToUtf32(issuedHalf);
  if (local.size() != kLocalHalfDigits) {
    throw OtpAnswerError("the local half does not have " + std::to_string(kLocalHalfDigits) +
                         " characters");
  }
  if (issued.size() != kIssuedHalfCharacters) {
    throw OtpAnswerError("the issued half does not have " + std::to_string(kIssuedHalfCharacters) +
                         " characters");
  }
  std::u32string woven;
  for (std::size_t i = 0; i < local.size(); ++i) woven += {local[i], issued[i]};
  return utf32ToUtf8(woven);
}

OtpAnswer readOtpAnswer(const OtpAnswerInput& input, const MessageSigner& signer) {
  const nlohmann::json body = parseBoundedJson(input.body);
  if (body.is_discarded() || !body.is_object())
    throw OtpAnswerError("the body is not a JSON object");
  auto date = body.find("date");
  if (date == body.end() || !date->is_string()) throw OtpAnswerError("\"date\" is not text");
  const std::string signedDate = signedDateOf(date->get<std::string>());
  auto issued = body.find("OTP");
  if (issued == body.end() || !issued->is_string()) throw OtpAnswerError("\"OTP\" is not text");
  const std::string issuedHalf = issued->get<std::string>();

  TextMap signature;
  signature["SerialNumber"] = input.serialNumber;
  signature["ActivationCode"] = input.activationCode;
  signature["OTP"] = issuedHalf;
  signature["ExpirySeconds"] = textForm(body, "expirySeconds");
  signature["ExpiryMinutes"] = textForm(body, "expiryMinutes");
  signature["Date"] = signedDate;
  auto hash = body.find("Hash");
  if (hash == body.end() || !hash->is_string() ||
      !constantTimeEquals(hash->get<std::string>(), signer.sign(signature))) {
    return BodySignatureDiffers{};
  }

  WovenOtp woven;
  woven.password = weave(input.localHalf, issuedHalf);
  woven.expiryMinutes = integerValue(body, "expiryMinutes");
  woven.expirySeconds = integerValue(body, "expirySeconds");
  return woven;
}

}  // namespace quelmor
