#pragma once
// What the bank knows about tokens. Registrations and enrolments are kept in DIR/state.json and
// survive a restart; login sessions (auth codes) and issued one-time passwords live in memory
// only, as short-lived session data. PINs are kept as salted PBKDF2 digests, never in clear.
// Every operation takes the one lock, so the server's worker threads can share one BankState.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quelmor::devbank {

struct TokenRecord {
  std::string activationCode;
  std::string brand;
  std::string model;
  std::string pinSalt;  // hex; empty until a PIN is set
  std::string pinHash;  // hex PBKDF2-HMAC-SHA256 of the PIN
  bool active = false;  // a PIN was set and the token was not reactivated since
  int failedPins = 0;   // wrong PINs in a row; at kMaxFailedPins the token is locked
};

// Wrong PINs in a row after which logins are refused until the token is reactivated.
inline constexpr int kMaxFailedPins = 5;

enum class LoginCheck { unknownToken, notActive, wrongPin, locked, accepted };
enum class SetPinResult { unknownToken, pinAlreadySet, done };

class BankState {
 public:
  // Serial numbers registered on the portal but never activated that the bank keeps at most.
  static constexpr std::size_t kMaxPendingRegistrations = 1000;

  // Loads the state file if it exists. Throws DataDirError when it cannot be read or parsed.
  explicit BankState(std::filesystem::path file,
                     std::size_t maxPendingRegistrations = kMaxPendingRegistrations);

  // The activation code for a serial number registered on the self-service portal; registering
  // the same serial number again gives the same code. Of the registrations that were never
  // activated, the oldest is forgotten when a new one would pass the bound, so that a stream of
  // registrations cannot grow the state file without end.
  std::string registerSerial(const std::string& serial);
  // How many registered serial numbers have no enrolment.
  std::size_t pendingRegistrations() const;
  bool isIssuedActivationCode(const std::string& serial, const std::string& code) const;

  // Stores a new enrolment (no PIN yet), replacing an older one of the same serial number.
  void activate(const std::string& serial, TokenRecord record);
  // Sets the PIN of the enrolment that serial and activation code name and makes it active. A
  // token that has a PIN keeps it (pinAlreadySet) until it is reactivated: both values are
  // stored on the PC, so knowing them must not be enough to replace the customer's PIN.
  SetPinResult setPin(const std::string& serial, const std::string& activationCode,
                      const std::string& pin);
  // Counts wrong PINs in a row; the kMaxFailedPins-th and every later attempt answer locked, a
  // right PIN before that clears the count.
  LoginCheck checkLogin(const std::string& serial, const std::string& activationCode,
                        const std::string& pin);
  // Ends the enrolment's active state, its PIN, its lock and its sessions; false when there is
  // none.
  bool reactivate(const std::string& serial, const std::string& activationCode);
  std::optional<TokenRecord> token(const std::string& serial) const;

  // Login sessions: a new random auth code for the serial number, valid for `validityMs`.
  std::string openSession(const std::string& serial, std::int64_t nowMs, std::int64_t validityMs);
  // The serial number of a known, unexpired auth code.
  std::optional<std::string> sessionSerial(const std::string& authCode, std::int64_t nowMs) const;

  // One-time passwords: remembers the full password issued for a serial number until it expires.
  void rememberOtp(const std::string& serial, const std::string& password,
                   std::int64_t expiresAtMs);
  // True (and the password used up) when it was issued for the serial number and has not expired.
  bool useOtp(const std::string& serial, const std::string& password, std::int64_t nowMs);

 private:
  struct Session {
    std::string serial;
    std::int64_t expiresAtMs = 0;
  };
  struct IssuedOtp {
    std::string serial;
    std::string password;
    std::int64_t expiresAtMs = 0;
  };

  void load();
  void saveLocked() const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::size_t maxPending_;
  std::map<std::string, std::string> registrations_;  // serial -> activation code
  std::deque<std::string> pending_;                   // registered, never activated; oldest first
  std::map<std::string, TokenRecord> tokens_;         // serial -> enrolment
  std::map<std::string, Session> sessions_;           // auth code -> session
  std::vector<IssuedOtp> otps_;
};

// Salted PIN digest (PBKDF2-HMAC-SHA256, hex).
std::string pinDigest(const std::string& pin, const std::string& saltHex);

}  // namespace quelmor::devbank
