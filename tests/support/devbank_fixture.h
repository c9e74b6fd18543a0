#pragma once
// The fixture of the development bank's protocol suites: one bank per test, with a client for it,
// the endpoints' paths and the known-answer vectors.

#include <gtest/gtest.h>

#include <memory>

#include <httplib.h>

#include "base/date_time.h"
#include "protocol/config/asset_loader.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "running_bank.h"

namespace quelmor::test {

namespace fs = std::filesystem;

inline const char* kActivate = "/api/ManageToken/Activate";
inline const char* kSetPin = "/api/ManageToken/SetPin";
inline const char* kLogin = "/api/ManageToken/Login";
inline const char* kReactivate = "/api/ManageToken/Reactivate";
inline const char* kGenerateOtp = "/api/ManageTokenOTP/GenerateOtp";

inline nlohmann::ordered_json vectorJson(const std::string& name) {
  return nlohmann::ordered_json::parse(readFileBytes(fs::path(QUELMOR_VECTORS_DIR) / name));
}

// One bank per test, with a client for it (the bank of the Qt suites, started in SetUp so that a
// fixture may put files into its data folder first).
class DevbankProtocol : public ::testing::Test {
 protected:
  void SetUp() override { bank_.start(); }

  struct Enrolment {
    std::string serial;
    std::string code;
    std::string pin = "135792";
  };

  // Serial number from the generator, registered on the portal, activated.
  Enrolment activate() {
    Enrolment e;
    Otpmodel generated =
        TOTPServices::generateFrom(bank_.client().secrets(), DateTime::nowUtc().unixMillis(), 10);
    e.serial = generated.oTP;
    e.code = bank_.client().registerSerial(e.serial);
    auto reply = bank_.client().call(
        kActivate, activateFields(e.serial, e.code, generated.milliSecondSinceEpoch));
    EXPECT_TRUE(reply.signatureValid);
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return e;
  }

  Enrolment enrol() {
    Enrolment e = activate();
    auto reply = bank_.client().call(
        kSetPin, {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", e.code}});
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return e;
  }

  ServiceReply login(const Enrolment& e, const std::string& pin) {
    return bank_.client().call(kLogin, {{"SerialNumber", e.serial},
                                        {"Password", pin},
                                        {"ActivationCode", e.code},
                                        {"AppVersion", "1.1.0"},
                                        {"DeviceType", "Windows"}});
  }

  std::string authCode(const Enrolment& e) {
    auto reply = login(e, e.pin);
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return nlohmann::json::parse(reply.record->body).at("authCode").get<std::string>();
  }

  static TextMap activateFields(const std::string& serial, const std::string& code,
                                std::int64_t ms) {
    return {{"SerialNumber", serial},
            {"ActivationCode", code},
            {"Brand", "Windows 11 Pro"},
            {"Model", "PC-01"},
            {"Date", "2026-03-05 14:07:09.123"},
            {"DeviceType", "PC"},
            {"MilliSecondSinceEpoch", std::to_string(ms)}};
  }

  RunningBank bank_{BankSetup{.startNow = false}};
};

}  // namespace quelmor::test
