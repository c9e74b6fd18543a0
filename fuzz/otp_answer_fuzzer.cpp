// libFuzzer target for the body of a GenerateOtp answer and its date reader.
//
// The first input byte picks what the rest is:
//   0  the answer's "Body" as it came, read for the token of the OTP vectors
//   1  a body that, if it is a JSON object, gets its right "Hash" first, so that the weave and
//      the expiry readers are reached: the answer must then be a password of 8 characters or an
//      OtpAnswerError, never a signature mismatch
//   2  a date text: the ISO 8601 reader, the body's date form and the envelope's date reader;
//      a date that reads must have fields in range and must read back from its own written form
// Errors the readers define are fine; crashes, sanitizer reports and a broken rule are findings.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "base/date_time.h"
#include "base/text_map.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/model/otp_answer.h"
#include "protocol/services/hashing.h"
#include "protocol/services/message_signer.h"

namespace {

using namespace quelmor;

constexpr const char* kSignatureKey = "DEV-SAMPLE-signature-key-not-secret";
const MessageSigner kSigner{kSignatureKey};

OtpAnswerInput inputFor(std::string body) {
  OtpAnswerInput input;
  input.body = std::move(body);
  input.serialNumber = "0123456789";
  input.activationCode = "9876543210";
  input.localHalf = "1357";
  return input;
}

void asReceived(const std::string& body) {
  try {
    (void)readOtpAnswer(inputFor(body), kSigner);
  } catch (const OtpAnswerError&) {
  }
}

// The text a value takes in the body signature: a string as it is, anything else as JSON.
std::string signedForm(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return "null";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

void withRightHash(const std::string& text) {
  nlohmann::json body = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded() || !body.is_object()) return;
  auto date = body.find("date");
  auto otp = body.find("OTP");
  if (date == body.end() || !date->is_string() || otp == body.end() || !otp->is_string()) return;
  std::string signedDate;
  try {
    signedDate = signedDateOf(date->get<std::string>());
  } catch (const OtpAnswerError&) {
    return;
  }
  const OtpAnswerInput input = inputFor("");
  TextMap signature;
  signature["SerialNumber"] = input.serialNumber;
  signature["ActivationCode"] = input.activationCode;
  signature["Key"] = kSignatureKey;
  signature["OTP"] = otp->get<std::string>();
  signature["ExpirySeconds"] = signedForm(body, "expirySeconds");
  signature["ExpiryMinutes"] = signedForm(body, "expiryMinutes");
  signature["Date"] = signedDate;
  body["Hash"] = Hashing::createSignature(signature);

  try {
    OtpAnswer answer = readOtpAnswer(inputFor(body.dump()), kSigner);
    const auto* woven = std::get_if<WovenOtp>(&answer);
    if (!woven) std::abort();
    if (utf8ToUtf32(woven->password).size() != 8) std::abort();
  } catch (const OtpAnswerError&) {
  }
}

bool fieldsInRange(const DateTime& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
         d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59 &&
         d.microsecond >= 0 && d.microsecond <= 999999;
}

bool sameFields(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.microsecond == b.microsecond;
}

void dateText(const std::string& text) {
  const std::optional<DateTime> date = DateTime::parseIso8601(text);
  if (date) {
    if (!fieldsInRange(*date)) std::abort();
    if (date->isUtc) {
      // Written as UTC and read again: the same instant (years the four-digit form can hold).
      if (date->year >= 0 && date->year <= 9999) {
        auto again = DateTime::parseIso8601(date->toIso8601Utc());
        if (!again || again->unixMicros() != date->unixMicros()) std::abort();
      }
    } else {
      // Local fields as written, read again: the same fields, still local.
      auto again = DateTime::parseIso8601(date->toFieldText());
      if (!again || again->isUtc || !sameFields(*again, *date)) std::abort();
    }
  }
  try {
    const std::string day = signedDateOf(text);
    if (!date || day != date->toDayMonthYear()) std::abort();
  } catch (const OtpAnswerError&) {
    if (date) std::abort();
  }
  try {
    (void)EncApiModel::readDate(text);
  } catch (const EnvelopeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (mode) {
    case 0:
      asReceived(rest);
      break;
    case 1:
      withRightHash(rest);
      break;
    case 2:
      dateText(rest);
      break;
  }
  return 0;
}
