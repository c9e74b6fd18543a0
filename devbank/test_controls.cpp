/*
 * Holds the bank's test switches, its log of received requests and the installer bytes, all behind
 * one mutex. A JSON patch is checked in full on a copy of the settings and takes effect only if
 * every part is valid. Readers get copies, so a service call can work from one unchanging snapshot
 * while another thread patches or resets the switches.
 */
#include "test_controls.h"

#include <stdexcept>

namespace quelmor::devbank {

// Writes every control, set or not, under the same keys that apply accepts, so the output can be
// sent back as a patch. An absent optional becomes null, which is also the value that clears it.
nlohmann::json ControlSettings::toJson() const {
  nlohmann::json out;
  out["forceUpdate"] = forceUpdate;
  out["updateMessage"] = updateMessage;
  out["breakSignature"] = breakSignature;
  out["httpStatus"] = httpStatus;
  out["garbleAnswer"] = garbleAnswer;
  out["corruptAnswer"] = corruptAnswer;
  if (refuse) {
    out["refuse"] = {{"statusCode", refuse->statusCode}, {"body", refuse->body}};
  } else {
    out["refuse"] = nullptr;
  }
  out["otpValiditySeconds"] = otpValiditySeconds;
  out["authCodeValiditySeconds"] = authCodeValiditySeconds;
  out["installerLengthUnknown"] = installerLengthUnknown;
  out["installerHoldAtBytes"] = installerHoldAtBytes;
  out["installerCutAtBytes"] = installerCutAtBytes;
  out["answerDelayMs"] = answerDelayMs;
  // Both branches are wrapped in json because the conditional operator needs one common type for
  // text and null.
  out["otpIssuedHalf"] = otpIssuedHalf ? nlohmann::json(*otpIssuedHalf) : nlohmann::json(nullptr);
  out["otpBodyHash"] = otpBodyHash;
  out["otpExpiryAsText"] = otpExpiryAsText;
  if (otpDate) {
    out["otpDate"] = {{"text", otpDate->text}, {"signedAs", otpDate->signedAs}};
  } else {
    out["otpDate"] = nullptr;
  }
  return out;
}

// All or nothing: values are collected in `next` and assigned to *this in the last step. With
// {"forceUpdate": true, "httpStatus": 99} the 99 throws and forceUpdate keeps its old value too.
void ControlSettings::apply(const nlohmann::json& patch) {
  if (!patch.is_object()) throw std::invalid_argument("controls must be a JSON object");
  ControlSettings next = *this;
  auto boolean = [&](const char* key, bool& field) {
    // The contains test must come first, because operator[] on a const json object requires the
    // key to exist.
    if (!patch.contains(key)) return;
    if (!patch[key].is_boolean())
      throw std::invalid_argument(std::string(key) + " must be true or false");
    field = patch[key].get<bool>();
  };
  auto seconds = [&](const char* key, std::int64_t& field) {
    if (!patch.contains(key)) return;
    // Only JSON integers pass: 90 is accepted, while 90.5, "90" and -1 are refused.
    if (!patch[key].is_number_integer() || patch[key].get<std::int64_t>() < 0) {
      throw std::invalid_argument(std::string(key) +
                                  " must be a whole number of seconds, 0 or more");
    }
    field = patch[key].get<std::int64_t>();
  };
  // Unknown keys are refused, so a misspelled control fails loudly instead of changing nothing. A
  // new control needs its name in this list as well as its own handling below and in toJson.
  for (const auto& [key, value] : patch.items()) {
    static const char* known[] = {"forceUpdate",
                                  "updateMessage",
                                  "breakSignature",
                                  "httpStatus",
                                  "garbleAnswer",
                                  "corruptAnswer",
                                  "refuse",
                                  "otpValiditySeconds",
                                  "authCodeValiditySeconds",
                                  "installerLengthUnknown",
                                  "answerDelayMs",
                                  "installerHoldAtBytes",
                                  "installerCutAtBytes",
                                  "otpIssuedHalf",
                                  "otpBodyHash",
                                  "otpExpiryAsText",
                                  "otpDate"};
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) throw std::invalid_argument("unknown control " + key);
  }
  boolean("forceUpdate", next.forceUpdate);
  boolean("breakSignature", next.breakSignature);
  boolean("garbleAnswer", next.garbleAnswer);
  boolean("corruptAnswer", next.corruptAnswer);
  boolean("installerLengthUnknown", next.installerLengthUnknown);
  boolean("otpExpiryAsText", next.otpExpiryAsText);
  seconds("otpValiditySeconds", next.otpValiditySeconds);
  seconds("authCodeValiditySeconds", next.authCodeValiditySeconds);
  // The two byte limits share one rule, so the loop pairs each key with a pointer to its field in
  // `next`; writing through the pointer still leaves *this untouched.
  for (auto [key, field] : {std::pair{"installerHoldAtBytes", &next.installerHoldAtBytes},
                            std::pair{"installerCutAtBytes", &next.installerCutAtBytes}}) {
    if (!patch.contains(key)) continue;
    if (!patch[key].is_number_integer() || patch[key].get<std::int64_t>() < 0) {
      throw std::invalid_argument(std::string(key) + " must be a number of bytes, 0 (off) or more");
    }
    *field = patch[key].get<std::int64_t>();
  }
  if (patch.contains("answerDelayMs")) {
    const auto& v = patch["answerDelayMs"];
    // The upper bound limits the pause of a service call to one minute, since handle sleeps on the
    // calling thread.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 60000) {
      throw std::invalid_argument("answerDelayMs must be 0 to 60000");
    }
    next.answerDelayMs = v.get<std::int64_t>();
  }
  if (patch.contains("updateMessage")) {
    if (!patch["updateMessage"].is_string())
      throw std::invalid_argument("updateMessage must be text");
    next.updateMessage = patch["updateMessage"].get<std::string>();
  }
  if (patch.contains("httpStatus")) {
    const auto& v = patch["httpStatus"];
    // 0 means no override. 404 passes the range test, while 199 and 600 are refused.
    if (!v.is_number_integer() ||
        !(v.get<int>() == 0 || (v.get<int>() >= 200 && v.get<int>() <= 599))) {
      throw std::invalid_argument("httpStatus must be 0 (normal answers) or 200 to 599");
    }
    next.httpStatus = v.get<int>();
  }
  if (patch.contains("refuse")) {
    const auto& v = patch["refuse"];
    // null switches the refusal off again, whereas leaving the key out keeps the current one.
    if (v.is_null()) {
      next.refuse.reset();
    } else if (v.is_object() && v.contains("statusCode") && v["statusCode"].is_number_integer() &&
               v.contains("body") && v["body"].is_string()) {
      next.refuse = Refusal{v["statusCode"].get<std::int64_t>(), v["body"].get<std::string>()};
    } else {
      throw std::invalid_argument("refuse must be null or {\"statusCode\": N, \"body\": text}");
    }
  }
  if (patch.contains("otpIssuedHalf")) {
    const auto& v = patch["otpIssuedHalf"];
    if (v.is_null())
      next.otpIssuedHalf.reset();
    else if (v.is_string())
      next.otpIssuedHalf = v.get<std::string>();
    else
      throw std::invalid_argument("otpIssuedHalf must be null or text");
  }
  if (patch.contains("otpBodyHash")) {
    const auto& v = patch["otpBodyHash"];
    // The word is checked here because generateOtp compares only with "wrong" and "missing"; a
    // misspelling would otherwise act like "valid".
    if (!v.is_string() || (v != "valid" && v != "wrong" && v != "missing")) {
      throw std::invalid_argument("otpBodyHash must be \"valid\", \"wrong\" or \"missing\"");
    }
    next.otpBodyHash = v.get<std::string>();
  }
  if (patch.contains("otpDate")) {
    const auto& v = patch["otpDate"];
    if (v.is_null()) {
      next.otpDate.reset();
    } else if (v.is_object() && v.contains("text") && v["text"].is_string() &&
               v.contains("signedAs") && v["signedAs"].is_string()) {
      next.otpDate = OtpDate{v["text"].get<std::string>(), v["signedAs"].get<std::string>()};
    } else {
      throw std::invalid_argument("otpDate must be null or {\"text\": T, \"signedAs\": D}");
    }
  }
  *this = std::move(next);
}

ControlSettings TestControls::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

// Takes no lock itself: settings() does, and std::mutex cannot be locked twice by the same thread.
nlohmann::json TestControls::settingsJson() const { return settings().toJson(); }

// The lock spans the whole copy, check and assign, so two patches arriving together cannot
// overwrite each other's changes. A throw releases it and leaves the settings as they were.
void TestControls::apply(const nlohmann::json& patch) {
  std::lock_guard lock(mutex_);
  settings_.apply(patch);
}

// Only the switches return to their defaults; the request log and the installer stay.
void TestControls::reset() {
  std::lock_guard lock(mutex_);
  settings_ = ControlSettings{};
}

void TestControls::record(ReceivedRequest request) {
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(request));
  // Only the latest ones are kept, so a long-running bank does not grow without bound.
  if (received_.size() > kKeptRequests) {
    // Drops from the front, where the oldest entries are: with 101 entries, the first one goes and
    // 100 remain. The cast gives the iterator arithmetic a signed offset.
    received_.erase(received_.begin(), received_.end() - static_cast<long>(kKeptRequests));
  }
}

nlohmann::json TestControls::receivedJson() const {
  std::lock_guard lock(mutex_);
  // Starting from an explicit array makes an empty log come out as [] rather than null. Entries
  // run from oldest to newest.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : received_) {
    out.push_back(
        {{"path", r.path}, {"authorization", r.authorization}, {"plaintext", r.plaintext}});
  }
  return out;
}

void TestControls::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

void TestControls::setInstaller(std::string bytes) {
  std::lock_guard lock(mutex_);
  installer_ = std::move(bytes);
}

// Empty until setInstaller has been called. The caller gets its own copy, so a later replacement
// does not change bytes already being served.
std::optional<std::string> TestControls::installer() const {
  std::lock_guard lock(mutex_);
  return installer_;
}

}  // namespace quelmor::devbank
