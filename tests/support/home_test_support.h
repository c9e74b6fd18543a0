#pragma once
// Helpers of the home-screen tests against a development bank: a record store in a temporary
// folder holding an enrolled token, the services the home screen takes from the registry, the
// base address from the bank's environment file, and a login made through the service exchange.

#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bank_client.h"
#include "base/date_time.h"
#include "flow_recorder.h"
#include "memory_key_store.h"
#include "net_test_support.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"

namespace quelmor::test {

struct EnrolledToken {
  std::string serial;
  std::string activationCode;
  std::string pin = "582046";
};

// Registers, activates and sets the PIN of a new token directly at the bank.
inline EnrolledToken enrolAtBank(const BankClient& bank) {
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
  auto pinSet = bank.call("/api/ManageToken/SetPin", {{"SerialNumber", token.serial},
                                                      {"Password", token.pin},
                                                      {"ActivationCode", token.activationCode}});
  if (!pinSet.record || pinSet.record->statusCode != 200) throw std::runtime_error("PIN setup");
  return token;
}

// The body of a successful login, made through the service exchange as the login screen does.
inline std::string loginThroughExchange(const std::string& baseUrl, const EnrolledToken& token) {
  useBaseAddress(baseUrl);
  registerExchangeServices();
  FlowRecorder rec;
  ExchangeRequest request;
  request.path = "api/ManageToken/Login";
  const TextMap fields{{"SerialNumber", token.serial},
                       {"Password", token.pin},
                       {"ActivationCode", token.activationCode},
                       {"AppVersion", "1.0.0"},
                       {"DeviceType", "Windows"}};
  if (!rec.run(request, [fields] { return fields; }) || !rec.waitDone() || !rec.answer) {
    throw std::runtime_error("login failed: " + rec.states.join(',').toStdString());
  }
  return rec.answer->body;
}

// The registry with the services the home screen uses, the record store in `documents` holding
// the token as an active enrolment, and the base address from the loaded environment file.
inline void setUpHomeServices(const std::filesystem::path& documents, const EnrolledToken& token) {
  ServiceLocator& registry = locator();
  registry.reset();
  registry.registerLazySingleton<AppRouter>([] { return std::make_unique<AppRouter>(); });
  registry.registerLazySingleton<DatabaseService>([documents] {
    auto store = std::make_unique<DatabaseService>(documents, std::make_shared<MemoryKeyStore>());
    store->opendb();
    return store;
  });
  registry.registerLazySingleton<TOTPServices>([] { return std::make_unique<TOTPServices>(); });
  registry.registerLazySingleton<CopyService>([] { return std::make_unique<CopyService>(); });
  registerExchangeServices();
  User user{token.serial, token.activationCode, AppState::active, "B", "M"};
  registry.get<DatabaseService>().updateData(user);
  DotEnv::resetForTesting();
  AppEnviroment::resetForTesting();
  DotEnv::load();
  AppEnviroment::setUpEnv();
}

}  // namespace quelmor::test
