/*
 * Holds registrations, enrolments, login sessions and issued one-time passwords in memory, and
 * mirrors the first two to a JSON file. A serial number moves from registration to an enrolment
 * without a PIN, then to an active one once a PIN is set; reactivation takes it back to the state
 * without a PIN. Changes to registrations or enrolments rewrite the whole file while the lock is
 * still held, whereas sessions and one-time passwords never reach it. Times come in from the
 * caller as milliseconds, so no clock is read here.
 */
#include "bank_state.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "data_dir.h"
#include "protocol/config/asset_loader.h"

namespace quelmor::devbank {

namespace {

// The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both buffers. Its
// running time does not depend on where the texts differ.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomDigits(std::size_t count) {
  std::string out;
  while (out.size() < count) {
    for (std::uint8_t b : randomBytes(count)) {
      // Bytes from 250 up are dropped to keep the digits evenly spread: 0 to 249 gives each digit
      // 25 values, while 250 to 255 would favour 0 to 5. So 137 gives '7' and 253 gives nothing;
      // the outer loop draws again for what is missing.
      if (b < 250 && out.size() < count) out.push_back(static_cast<char>('0' + b % 10));
    }
  }
  return out;
}

}  // namespace

// The iteration count, hash and output size are not stored with the digest, so changing one of
// them makes every PIN already in the state file fail to match.
std::string pinDigest(const std::string& pin, const std::string& saltHex) {
  auto salt = fromHex(saltHex).value_or(Bytes{});
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt.data(),
                        static_cast<int>(salt.size()), 10000, EVP_sha256(), sizeof out, out) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return toHexLower(out, sizeof out);
}

// The bound is raised to at least 1: with 0, the eviction loop in registerSerial would call
// front() on an empty queue.
BankState::BankState(std::filesystem::path file, std::size_t maxPendingRegistrations)
    : file_(std::move(file)), maxPending_(std::max<std::size_t>(1, maxPendingRegistrations)) {
  load();
  // The file does not keep the order of registration: those loaded count as oldest, by serial.
  for (const auto& [serial, code] : registrations_) {
    if (!tokens_.contains(serial)) pending_.push_back(serial);
  }
}

std::size_t BankState::pendingRegistrations() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void BankState::load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::string text;
  try {
    text = readFileBytes(file_);
  } catch (const std::exception&) {
    throw DataDirError("cannot read " + file_.string());
  }
  // A missing key, a wrong type and a syntax error all throw types derived from json::exception,
  // so the one handler below covers them.
  try {
    auto state = nlohmann::json::parse(text);
    for (const auto& [serial, code] : state.at("registrations").items()) {
      registrations_[serial] = code.get<std::string>();
    }
    for (const auto& [serial, t] : state.at("tokens").items()) {
      TokenRecord record;
      record.activationCode = t.at("activationCode").get<std::string>();
      record.brand = t.at("brand").get<std::string>();
      record.model = t.at("model").get<std::string>();
      record.pinSalt = t.at("pinSalt").get<std::string>();
      record.pinHash = t.at("pinHash").get<std::string>();
      record.active = t.at("active").get<bool>();
      record.failedPins = t.value("failedPins", 0);  // absent in files of older banks
      tokens_[serial] = record;
    }
  } catch (const nlohmann::json::exception& e) {
    throw DataDirError(file_.string() + " is unreadable: " + e.what() +
                       " (remove it to start with no enrolments)");
  }
}

// The caller must already hold mutex_; it is not recursive, so locking it again here would be an
// error.
void BankState::saveLocked() const {
  nlohmann::ordered_json state;
  state["version"] = 1;
  // Set even when there are no registrations: without the key, at("registrations") in load() would
  // throw and the bank would refuse its own file.
  state["registrations"] = nlohmann::ordered_json::object();
  for (const auto& [serial, code] : registrations_) state["registrations"][serial] = code;
  state["tokens"] = nlohmann::ordered_json::object();
  for (const auto& [serial, t] : tokens_) {
    state["tokens"][serial] = {{"activationCode", t.activationCode},
                               {"brand", t.brand},
                               {"model", t.model},
                               {"pinSalt", t.pinSalt},
                               {"pinHash", t.pinHash},
                               {"active", t.active},
                               {"failedPins", t.failedPins}};
  }
  writeFileAtomic(file_, state.dump(1) + "\n",
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string BankState::registerSerial(const std::string& serial) {
  std::lock_guard lock(mutex_);
  auto it = registrations_.find(serial);
  if (it != registrations_.end()) return it->second;
  std::string code = randomDigits(10);
  // Makes room before the insert, so the bound holds afterwards: with a bound of 1000 and 1000
  // pending, one goes and the new one fills its place. It loops because a loaded file may hold
  // more than the bound. A forgotten serial number gets a new code if it registers again.
  while (pending_.size() >= maxPending_) {
    registrations_.erase(pending_.front());
    pending_.pop_front();
  }
  registrations_[serial] = code;
  if (!tokens_.contains(serial)) pending_.push_back(serial);
  saveLocked();
  return code;
}

bool BankState::isIssuedActivationCode(const std::string& serial, const std::string& code) const {
  std::lock_guard lock(mutex_);
  auto it = registrations_.find(serial);
  return it != registrations_.end() && sameText(it->second, code);
}

void BankState::activate(const std::string& serial, TokenRecord record) {
  std::lock_guard lock(mutex_);
  record.active = false;
  record.pinSalt.clear();
  record.pinHash.clear();
  record.failedPins = 0;
  tokens_[serial] = std::move(record);
  // Once enrolled, the serial number leaves the queue, so eviction can no longer drop its
  // registration.
  std::erase(pending_, serial);
  saveLocked();
}

SetPinResult BankState::setPin(const std::string& serial, const std::string& activationCode,
                               const std::string& pin) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(serial);
  // An unknown serial number and a wrong activation code give the same answer.
  if (it == tokens_.end() || !sameText(it->second.activationCode, activationCode)) {
    return SetPinResult::unknownToken;
  }
  if (!it->second.pinHash.empty()) return SetPinResult::pinAlreadySet;
  it->second.failedPins = 0;
  // The salt must be stored before the next line, which reads it back for the digest.
  it->second.pinSalt = toHexLower(randomBytes(16));
  it->second.pinHash = pinDigest(pin, it->second.pinSalt);
  it->second.active = true;
  saveLocked();
  return SetPinResult::done;
}

LoginCheck BankState::checkLogin(const std::string& serial, const std::string& activationCode,
                                 const std::string& pin) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(serial);
  if (it == tokens_.end() || !sameText(it->second.activationCode, activationCode)) {
    return LoginCheck::unknownToken;
  }
  if (!it->second.active) return LoginCheck::notActive;
  TokenRecord& token = it->second;
  // Tested before the PIN is looked at, so even the right PIN is refused once the token is locked.
  if (token.failedPins >= kMaxFailedPins) return LoginCheck::locked;
  if (!sameText(pinDigest(pin, token.pinSalt), token.pinHash)) {
    ++token.failedPins;
    saveLocked();  // the count survives a restart of the bank
    // With a limit of 5, wrong attempts one to four answer wrongPin; the fifth raises the count
    // from 4 to 5 and already answers locked.
    return token.failedPins >= kMaxFailedPins ? LoginCheck::locked : LoginCheck::wrongPin;
  }
  // Only a count that really changes is written, which spares the file on ordinary logins.
  if (token.failedPins != 0) {
    token.failedPins = 0;
    saveLocked();
  }
  return LoginCheck::accepted;
}

bool BankState::reactivate(const std::string& serial, const std::string& activationCode) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(serial);
  if (it == tokens_.end() || !sameText(it->second.activationCode, activationCode)) return false;
  it->second.active = false;
  it->second.pinSalt.clear();
  it->second.pinHash.clear();
  it->second.failedPins = 0;
  // Sessions are keyed by auth code, so finding those of one serial number takes a scan. The
  // activation code stays in the record, so setPin accepts it again.
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.serial == serial; });
  std::erase_if(otps_, [&](const IssuedOtp& otp) { return otp.serial == serial; });
  saveLocked();
  return true;
}

std::optional<TokenRecord> BankState::token(const std::string& serial) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(serial);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

std::string BankState::openSession(const std::string& serial, std::int64_t nowMs,
                                   std::int64_t validityMs) {
  std::lock_guard lock(mutex_);
  // Expired sessions are removed here; sessionSerial is const and merely ignores them.
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.expiresAtMs <= nowMs; });
  std::string code = toHexLower(randomBytes(16));
  sessions_[code] = Session{serial, nowMs + validityMs};
  return code;
}

std::optional<std::string> BankState::sessionSerial(const std::string& authCode,
                                                    std::int64_t nowMs) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(authCode);
  // The expiry instant itself is too late: a session opened at 1000 for 500 ms works at 1499 and
  // not at 1500.
  if (it == sessions_.end() || it->second.expiresAtMs <= nowMs) return std::nullopt;
  return it->second.serial;
}

void BankState::rememberOtp(const std::string& serial, const std::string& password,
                            std::int64_t expiresAtMs) {
  std::lock_guard lock(mutex_);
  otps_.push_back(IssuedOtp{serial, password, expiresAtMs});
}

bool BankState::useOtp(const std::string& serial, const std::string& password, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  // Must run before the search, which does not look at expiry itself. It clears expired passwords
  // of every serial number, not just this one.
  std::erase_if(otps_, [&](const IssuedOtp& otp) { return otp.expiresAtMs <= nowMs; });
  auto it = std::find_if(otps_.begin(), otps_.end(), [&](const IssuedOtp& otp) {
    return otp.serial == serial && sameText(otp.password, password);
  });
  if (it == otps_.end()) return false;
  otps_.erase(it);  // a one-time password is good for one check
  return true;
}

}  // namespace quelmor::devbank
