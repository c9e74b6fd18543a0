/*
 * Answers the token service's calls. handle opens the envelope, logs the request, applies the test
 * controls, checks the session and signature, and passes the fields to one method per path; that
 * method's inner answer goes through seal, which signs and encrypts it. Failures come out in two
 * forms: a plain HTTP error when the request cannot be read or the auth code is not usable, and a
 * sealed answer under HTTP 200 for the other refusals. Tokens, sessions and remembered passwords
 * live in the BankState shared by reference.
 */
#include "token_service.h"

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "base/date_time.h"
#include "protocol/model/api_response.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/model/otp_lengths.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"

namespace quelmor::devbank {

namespace {

// A request that lacks a field or carries one in the wrong form: a signed refusal.
struct BadField : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// GenerateOtp without a usable auth code: HTTP 401.
struct Unauthorized {};

// For answers outside the envelope protocol: unsigned, unencrypted text with a real HTTP error
// status.
ServiceAnswer plain(int status, const std::string& text) {
  return ServiceAnswer{status, "text/plain; charset=utf-8", text + "\n"};
}

// Returns a reference into the map, so the map must outlive its use. An empty text counts as
// present. The BadField thrown for a missing key is turned by handle into a signed 400.
const std::string& field(const TextMap& fields, const char* key) {
  auto it = fields.find(key);
  if (it == fields.end()) throw BadField(std::string("Missing field ") + key);
  return it->second;
}

// The length must match exactly and leading zeros count: with length 6, "012345" passes and
// "12345" does not.
bool isDigits(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t parseMillis(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end check is what refuses
  // "1700x". A number too large for 64 bits is reported through ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw BadField("MilliSecondSinceEpoch is not a whole number");
  }
  return value;
}

std::string randomIssuedHalf() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 36
  std::string out;
  constexpr std::size_t kLength = kIssuedHalfCharacters;
  while (out.size() < kLength) {
    for (std::uint8_t b : randomBytes(8)) {
      // Bytes from 252 up are thrown away to keep the characters equally likely: 252 is 7 times
      // 36, so each character has exactly 7 byte values. Without this, 252 to 255 would favour 0
      // to 3. The outer loop draws again until enough bytes have passed.
      if (b < 252 && out.size() < kLength) out.push_back(kAlphabet[b % 36]);
    }
  }
  return out;
}

std::int64_t nowMillis() { return DateTime::nowUtc().unixMillis(); }

// "Bearer abc" gives "abc". A header that is absent or starts differently, even in letter case,
// gives an empty token.
std::string bearerToken(const std::string& header) {
  static const std::string kPrefix = "Bearer ";
  if (header.rfind(kPrefix, 0) != 0) return {};
  return header.substr(kPrefix.size());
}

}  // namespace

// "1234" and "ABCD" give "1A2B3C4D". Weaving ends with the shorter half.
std::string weavePassword(const std::string& localHalf, const std::string& issuedHalf) {
  std::string out;
  for (std::size_t i = 0; i < localHalf.size() && i < issuedHalf.size(); ++i) {
    out.push_back(localHalf[i]);
    out.push_back(issuedHalf[i]);
  }
  return out;
}

// secretsText_ is declared before secrets_ and so is initialized first. fromText reads the member,
// because the parameter has already been moved from.
TokenService::TokenService(std::string secretsText, BankState& state, TestControls& controls)
    : secretsText_(std::move(secretsText)),
      secrets_(SharedSecrets::fromText(secretsText_)),
      state_(state),
      controls_(controls) {}

// Exact matches only. The installer path is not among them, as handle has no branch for it.
bool TokenService::isServicePath(const std::string& path) {
  return path == kActivatePath || path == kSetPinPath || path == kLoginPath ||
         path == kReactivatePath || path == kGenerateOtpPath;
}

// The fault controls act at different stages: breakSignature swaps the hash before encryption,
// corruptAnswer changes the finished envelope, and garbleAnswer leaves the tag out altogether,
// which hides a corrupted one. The HTTP status is 200 in each case; a refusal shows only in the
// inner StatusCode.
ServiceAnswer TokenService::seal(const InnerAnswer& inner, const ControlSettings& settings) const {
  const std::string_view key = secrets_.section(SharedSecrets::kSignatureKey);
  ApiResponse response{inner.statusCode, inner.body, {}};
  std::string hash = response.expectedSignature(key);
  if (settings.breakSignature) {
    // Signed over "StatusCode" instead of "statusCode": a plausible server fault.
    TextMap wrong;
    wrong["StatusCode"] = std::to_string(inner.statusCode);
    wrong["Body"] = inner.body;
    wrong["Key"] = key;
    hash = Hashing::createSignature(wrong);
  }
  nlohmann::ordered_json record;
  record["StatusCode"] = inner.statusCode;
  record["Body"] = inner.body;
  record["Hash"] = hash;
  EncApiModel envelope =
      EncryptionService::encryptText(secrets_, record.dump(), DateTime::nowUtc());
  if (settings.corruptAnswer) {
    // One bit of the tag flipped: a readable envelope that does not decrypt.
    envelope.tag[0] = envelope.tag[0] == 'A' ? 'B' : 'A';
  }
  if (settings.garbleAnswer) {
    nlohmann::ordered_json broken;  // an envelope without its "tag"
    broken["value"] = envelope.value;
    broken["date"] = envelope.date.toIso8601Utc();
    return ServiceAnswer{200, "application/json", broken.dump()};
  }
  return ServiceAnswer{200, "application/json", envelope.toJson()};
}

// The path must satisfy isServicePath, because the last dispatch branch takes whatever is left to
// be GenerateOtp and relies on the session looked up for it.
ServiceAnswer TokenService::handle(const ServiceRequest& request) {
  EncApiModel envelope;
  try {
    envelope = EncApiModel::fromJsonText(request.body);
  } catch (const std::exception&) {
    // What the parser said stays here: the client learns only that this is no envelope.
    return plain(400, "The request body is not an envelope");
  }
  std::string plaintext =
      EncryptionService::decryptWith(secrets_, envelope.value, envelope.date, envelope.tag);
  // decryptWith reports failure through a marker text, not an exception, so the result must be
  // compared before it is parsed.
  if (plaintext == EncryptionService::kDecryptFailure) {
    return plain(400, "The request envelope does not decrypt");
  }
  // With exceptions turned off, text that is not JSON yields a discarded value; is_object is then
  // false and the call ends in the 400 below.
  auto parsed = nlohmann::ordered_json::parse(plaintext, nullptr, false);
  TextMap fields;
  bool textMap = parsed.is_object();
  if (textMap) {
    for (const auto& [key, value] : parsed.items()) {
      if (!value.is_string())
        textMap = false;
      else
        fields[key] = value.get<std::string>();
    }
  }
  // Logged before the remaining checks, so requests that are later refused, delayed or answered
  // with a forced status appear in the log too.
  controls_.record(ReceivedRequest{request.path, request.authorization, plaintext});
  if (!textMap) return plain(400, "The request is not a map of texts");

  // One snapshot serves the whole call. A patch made during the delay below affects later calls,
  // not this one.
  const ControlSettings settings = controls_.settings();
  if (settings.answerDelayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.answerDelayMs));
  }
  if (settings.httpStatus != 0) {
    return plain(settings.httpStatus, "Test control: HTTP " + std::to_string(settings.httpStatus));
  }

  try {
    std::optional<std::string> sessionSerial;
    // Only GenerateOtp needs a session. It is checked ahead of the signature, so an expired auth
    // code gives 401 even when the signature is wrong as well.
    if (request.path == kGenerateOtpPath) {
      sessionSerial = state_.sessionSerial(bearerToken(request.authorization), nowMillis());
      if (!sessionSerial) throw Unauthorized{};
    }

    InnerAnswer inner;
    // The request signature: over every field but "Hash", with "Key" = the signature key.
    TextMap signedMap;
    std::string hash;
    for (const auto& [key, value] : fields) {
      if (key == "Hash")
        hash = value;
      else if (key != "Key")
        signedMap[key] = value;
    }
    signedMap["Key"] = secrets_.section(SharedSecrets::kSignatureKey);
    // "Key" belongs to the signature input and is filled in from the secrets, so a request that
    // brings its own is refused. The comparison takes constant time so that its duration does not
    // show how much of the hash matched.
    if (fields.find("Key") != fields.end() ||
        !constantTimeEquals(hash, Hashing::createSignature(signedMap))) {
      inner = InnerAnswer{400, "Invalid request signature"};
    } else if (settings.refuse) {
      inner = InnerAnswer{settings.refuse->statusCode, settings.refuse->body};
    } else {
      try {
        if (request.path == kActivatePath)
          inner = activate(fields);
        else if (request.path == kSetPinPath)
          inner = setPin(fields);
        else if (request.path == kLoginPath)
          inner = login(fields, settings);
        else if (request.path == kReactivatePath)
          inner = reactivate(fields);
        else {
          // Ties the session to its token: an auth code obtained for one serial number cannot
          // fetch passwords for another. Unauthorized passes the BadField handler and reaches the
          // outer one, which answers 401.
          if (field(fields, "SerialNumber") != *sessionSerial) throw Unauthorized{};
          inner = generateOtp(fields, settings);
        }
      } catch (const BadField& e) {
        inner = InnerAnswer{400, e.what()};
      }
    }
    return seal(inner, settings);
  } catch (const Unauthorized&) {
    return plain(401, "The auth code is unknown or has expired");
  }
}

InnerAnswer TokenService::activate(const TextMap& fields) {
  const std::string& serial = field(fields, "SerialNumber");
  const std::string& code = field(fields, "ActivationCode");
  TokenRecord record;
  record.brand = field(fields, "Brand");
  record.model = field(fields, "Model");
  // Date and DeviceType only have to be present; their values are not used.
  field(fields, "Date");
  field(fields, "DeviceType");
  std::int64_t ms = parseMillis(field(fields, "MilliSecondSinceEpoch"));
  if (!isDigits(serial, kSerialDigits) ||
      TOTPServices::generateFrom(secrets_, ms, kSerialDigits).oTP != serial) {
    return {400, "Invalid serial number"};
  }
  if (!state_.isIssuedActivationCode(serial, code)) return {400, "Invalid activation code"};
  record.activationCode = code;
  state_.activate(serial, record);
  return {200, "Token activated"};
}

InnerAnswer TokenService::setPin(const TextMap& fields) {
  const std::string& serial = field(fields, "SerialNumber");
  const std::string& pin = field(fields, "Password");
  const std::string& code = field(fields, "ActivationCode");
  if (!isDigits(pin, 6)) return {400, "The PIN must have 6 digits"};
  // Refusals return from inside the switch, and whatever leaves it is answered as success, so a
  // new SetPinResult needs its own case.
  switch (state_.setPin(serial, code, pin)) {
    case SetPinResult::unknownToken:
      return {400, "This token is not activated"};
    case SetPinResult::pinAlreadySet:
      return {409, "A PIN is already set for this token; reactivate the token to choose a new one"};
    case SetPinResult::done:
      break;
  }
  return {200, "PIN set"};
}

InnerAnswer TokenService::login(const TextMap& fields, const ControlSettings& settings) {
  const std::string& serial = field(fields, "SerialNumber");
  const std::string& pin = field(fields, "Password");
  const std::string& code = field(fields, "ActivationCode");
  field(fields, "AppVersion");
  field(fields, "DeviceType");
  // Answered before checkLogin, so a forced update neither looks at the PIN nor opens a session.
  if (settings.forceUpdate) return {426, "This version is no longer supported, please update"};
  switch (state_.checkLogin(serial, code, pin)) {
    case LoginCheck::unknownToken:
      return {400, "Unknown token, please activate this device again"};
    case LoginCheck::notActive:
      return {400, "No PIN is set for this token"};
    case LoginCheck::wrongPin:
      return {400, "Invalid PIN"};
    case LoginCheck::locked:
      return {423, "Token locked, contact your help desk"};
    case LoginCheck::accepted:
      break;
  }
  nlohmann::ordered_json body;
  body["authCode"] =
      state_.openSession(serial, nowMillis(), settings.authCodeValiditySeconds * 1000);
  if (!settings.updateMessage.empty()) {
    body["updateAvailable"] = "YES";
    body["UpdateMessage"] = settings.updateMessage;
  } else {
    body["updateAvailable"] = "NO";
  }
  // The JSON object travels as text inside the answer's Body string, so the client has to parse it
  // a second time.
  return {200, body.dump()};
}

InnerAnswer TokenService::reactivate(const TextMap& fields) {
  const std::string& serial = field(fields, "SerialNumber");
  const std::string& code = field(fields, "ActivationCode");
  if (!state_.reactivate(serial, code)) return {400, "Unknown token"};
  return {200, "Token reactivated"};
}

InnerAnswer TokenService::generateOtp(const TextMap& fields, const ControlSettings& settings) {
  const std::string& serial = field(fields, "SerialNumber");
  const std::string& code = field(fields, "ActivationCode");
  std::int64_t ms = parseMillis(field(fields, "MilliSecondSinceEpoch"));
  auto token = state_.token(serial);
  // An unknown serial number, a wrong activation code and an inactive token share one answer, so
  // the caller cannot tell which it was.
  if (!token || !constantTimeEquals(token->activationCode, code) || !token->active) {
    return {400, "Unknown token"};
  }

  // Computed from the client's timestamp so that both sides get the same digits. This half is
  // never put in the answer; the body carries just the issued half.
  const std::string localHalf = TOTPServices::generateFrom(secrets_, ms, kLocalHalfDigits).oTP;
  const std::string issuedHalf = settings.otpIssuedHalf.value_or(randomIssuedHalf());
  const std::int64_t validity = settings.otpValiditySeconds;
  // Read once, so the written date, the signed date and the expiry all describe the same instant,
  // even around midnight.
  const DateTime now = DateTime::nowUtc();

  TextMap bodySignature;
  bodySignature["SerialNumber"] = serial;
  bodySignature["ActivationCode"] = code;
  bodySignature["Key"] = secrets_.section(SharedSecrets::kSignatureKey);
  bodySignature["OTP"] = issuedHalf;
  // The validity is split into minutes and seconds: 90 gives 1 and 30. The signature uses them as
  // text in either case, so otpExpiryAsText changes the body but not the hash.
  bodySignature["ExpirySeconds"] = std::to_string(validity % 60);
  bodySignature["ExpiryMinutes"] = std::to_string(validity / 60);
  bodySignature["Date"] = settings.otpDate ? settings.otpDate->signedAs : now.toDayMonthYear();
  // Altering the key before signing gives a well-formed hash that does not match the real key.
  if (settings.otpBodyHash == "wrong") bodySignature["Key"] += "-not-the-key";

  nlohmann::ordered_json body;
  body["date"] = settings.otpDate ? settings.otpDate->text : now.toIso8601Utc();
  body["OTP"] = issuedHalf;
  if (settings.otpBodyHash != "missing") body["Hash"] = Hashing::createSignature(bodySignature);
  if (settings.otpExpiryAsText) {
    body["expiryMinutes"] = std::to_string(validity / 60);
    body["expirySeconds"] = std::to_string(validity % 60);
  } else {
    body["expiryMinutes"] = validity / 60;
    body["expirySeconds"] = validity % 60;
  }

  // Stores the full woven password, which the customer will type, with its expiry in milliseconds:
  // 90 seconds adds 90000. The test controls for hash and date do not prevent this.
  state_.rememberOtp(serial, weavePassword(localHalf, issuedHalf),
                     now.unixMillis() + validity * 1000);
  return {200, body.dump()};
}

}  // namespace quelmor::devbank
