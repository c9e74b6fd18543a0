#pragma once
// The token service's protocol: every call arrives as an encrypted envelope of a signed request
// map and is answered with an encrypted envelope of a signed {"StatusCode", "Body", "Hash"}. This
// class holds no HTTP code; the server hands it the path, the body and the Authorization header.
//
// What it checks, as a bank would: the envelope and the request signature; for Activate that the
// serial number is the generator's 10-digit code for "MilliSecondSinceEpoch" and the activation
// code the one issued for that serial number; for SetPin the enrolment and a 6-digit PIN; for
// Login the PIN; for GenerateOtp the bearer auth code (HTTP 401 when unknown or expired) and the
// enrolment, remembering the full password so that internet banking can check it later.

#include <cstdint>
#include <string>

#include "bank_state.h"
#include "base/text_map.h"
#include "protocol/services/shared_secrets.h"
#include "test_controls.h"

namespace quelmor::devbank {

inline constexpr const char* kActivatePath = "/api/ManageToken/Activate";
inline constexpr const char* kSetPinPath = "/api/ManageToken/SetPin";
inline constexpr const char* kLoginPath = "/api/ManageToken/Login";
inline constexpr const char* kReactivatePath = "/api/ManageToken/Reactivate";
inline constexpr const char* kGenerateOtpPath = "/api/ManageTokenOTP/GenerateOtp";
inline constexpr const char* kUpdateInstallerPath = "/api/ManageToken/UpdateInstaller";

struct ServiceRequest {
  std::string path;
  std::string body;
  std::string authorization;  // the Authorization header, empty when absent
};

struct ServiceAnswer {
  int httpStatus = 200;
  std::string contentType;
  std::string body;
};

// The inner answer before it is signed and encrypted.
struct InnerAnswer {
  std::int64_t statusCode = 200;
  std::string body;
};

class TokenService {
 public:
  TokenService(std::string secretsText, BankState& state, TestControls& controls);

  static bool isServicePath(const std::string& path);
  ServiceAnswer handle(const ServiceRequest& request);

  // The signed, encrypted answer envelope for an inner answer (with the controls applied).
  ServiceAnswer seal(const InnerAnswer& inner, const ControlSettings& settings) const;

 private:
  InnerAnswer activate(const TextMap& fields);
  InnerAnswer setPin(const TextMap& fields);
  InnerAnswer login(const TextMap& fields, const ControlSettings& settings);
  InnerAnswer reactivate(const TextMap& fields);
  InnerAnswer generateOtp(const TextMap& fields, const ControlSettings& settings);

  std::string secretsText_;
  SharedSecrets secrets_;
  BankState& state_;
  TestControls& controls_;
};

// The password the customer types: local and issued characters taken in turn.
std::string weavePassword(const std::string& localHalf, const std::string& issuedHalf);

}  // namespace quelmor::devbank
