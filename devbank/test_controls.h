#pragma once
// Test controls: switches that make the bank answer the way a test needs (an update demand, a
// broken signature, a given HTTP status, ...), the installer it serves, and the log of decrypted
// requests it received. Reached only from the loopback interface (see bank_server.cpp).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelmor::devbank {

struct Refusal {
  std::int64_t statusCode = 400;
  std::string body;
};

// How GenerateOtp writes its body's "date" and what its body signature covers as the date.
struct OtpDate {
  std::string text;      // the body's "date", as written
  std::string signedAs;  // the "Date" of the body signature
};

struct ControlSettings {
  bool forceUpdate = false;       // Login answers StatusCode 426
  std::string updateMessage;      // not empty: Login offers an optional update with it
  bool breakSignature = false;    // answers carry a "Hash" that does not verify
  int httpStatus = 0;             // not 0: every service call answers this HTTP status, no envelope
  bool garbleAnswer = false;      // the answer body is JSON but not a readable envelope
  bool corruptAnswer = false;     // the answer envelope's tag does not authenticate
  std::optional<Refusal> refuse;  // every service call is refused with this signed answer
  std::int64_t otpValiditySeconds = 90;
  std::int64_t authCodeValiditySeconds = 600;
  bool installerLengthUnknown = false;    // serve the installer chunked, without Content-Length
  std::int64_t installerHoldAtBytes = 0;  // not 0: send this many bytes, then wait until it changes
  std::int64_t installerCutAtBytes = 0;   // not 0: send this many bytes, then drop the connection
  std::int64_t answerDelayMs = 0;         // service answers wait this long (a slow bank)
  // GenerateOtp's body (the defaults give a correct body):
  std::optional<std::string> otpIssuedHalf;  // this issued half instead of 4 random characters
  std::string otpBodyHash = "valid";         // "valid", "wrong" (another key) or "missing"
  bool otpExpiryAsText = false;              // expiry values as JSON strings of digits
  std::optional<OtpDate> otpDate;            // this date instead of the current UTC instant

  nlohmann::json toJson() const;
  // Changes only the keys present in `patch`; throws std::invalid_argument on a bad value.
  void apply(const nlohmann::json& patch);
};

struct ReceivedRequest {
  std::string path;
  std::string authorization;  // the Authorization header as received, if any
  std::string plaintext;      // the decrypted request map as JSON text
};

// How many received requests the log keeps (the latest ones).
inline constexpr std::size_t kKeptRequests = 100;

class TestControls {
 public:
  ControlSettings settings() const;
  nlohmann::json settingsJson() const;
  void apply(const nlohmann::json& patch);
  void reset();

  void record(ReceivedRequest request);
  nlohmann::json receivedJson() const;
  void clearReceived();

  void setInstaller(std::string bytes);
  std::optional<std::string> installer() const;

 private:
  mutable std::mutex mutex_;
  ControlSettings settings_;
  std::vector<ReceivedRequest> received_;
  std::optional<std::string> installer_;
};

}  // namespace quelmor::devbank
