#pragma once
// Tokens enrolled directly at a development bank, for the tests that need one before they start:
// registered on the portal, activated, and given a PIN, each step through the bank's client.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bank_client.h"
#include "base/date_time.h"
#include "protocol/services/totp_services.h"

namespace quelmor::test {

struct EnrolledToken {
  std::string serial;
  std::string activationCode;
  std::string pin = "582046";
};

// Registers and activates a new token directly at the bank (no PIN yet).
inline EnrolledToken activatedAtBank(const BankClient& bank) {
  EnrolledToken token;
  const Otpmodel serial =
      TOTPServices::generateFrom(bank.secrets(), DateTime::nowUtc().unixMillis(), 10);
  token.serial = serial.oTP;
  token.activationCode = bank.registerSerial(token.serial);
  auto activated =
      bank.call("/api/ManageToken/Activate",
                {{"SerialNumber", token.serial},
                 {"ActivationCode", token.activationCode},
                 {"Brand", "B"},
                 {"Model", "M"},
                 {"Date", "2026-01-01 00:00:00.000"},
                 {"DeviceType", "PC"},
                 {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}});
  if (!activated.record || activated.record->statusCode != 200)
    throw std::runtime_error("activation");
  return token;
}

// Registers, activates and sets the PIN of a new token directly at the bank.
inline EnrolledToken enrolAtBank(const BankClient& bank,
                                 const std::string& pin = EnrolledToken().pin) {
  EnrolledToken token = activatedAtBank(bank);
  token.pin = pin;
  auto pinSet = bank.call("/api/ManageToken/SetPin", {{"SerialNumber", token.serial},
                                                      {"Password", token.pin},
                                                      {"ActivationCode", token.activationCode}});
  if (!pinSet.record || pinSet.record->statusCode != 200) throw std::runtime_error("PIN setup");
  return token;
}

// Logs the token in directly at the bank; the auth code of the answer.
inline std::string authCodeAtBank(const BankClient& bank, const EnrolledToken& token) {
  auto login = bank.call("/api/ManageToken/Login", {{"SerialNumber", token.serial},
                                                    {"Password", token.pin},
                                                    {"ActivationCode", token.activationCode},
                                                    {"AppVersion", "1.1.0"},
                                                    {"DeviceType", "Windows"}});
  if (!login.record || login.record->statusCode != 200) throw std::runtime_error("login");
  return nlohmann::json::parse(login.record->body).at("authCode").get<std::string>();
}

}  // namespace quelmor::test
