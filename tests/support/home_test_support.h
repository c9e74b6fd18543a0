#pragma once
// Helpers of the home-screen and flow tests against a development bank: a token enrolled there, a
// record store in a temporary folder holding it, the services the home screen takes from the
// registry, the base address from the bank's environment file, a login made through the service
// exchange, and the program's window opened at the login route.

#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bank_enrolment.h"
#include "flow_recorder.h"
#include "memory_key_store.h"
#include "net_test_support.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/totp_services.h"
#include "router_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"

namespace quelmor::test {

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

// The program's window for a flow test: the services of setUpHomeServices, the route screens,
// and the router's stack in a window like the program's, shown, with the login route on top.
inline void showAtLogin(std::unique_ptr<QStackedWidget>& window,
                        const std::filesystem::path& documents, const EnrolledToken& token) {
  setUpHomeServices(documents, token);
  AppRouter& router = locator().get<AppRouter>();
  registerRouteScreens(router);
  window = showRouterWindow(router);
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  router.push(LoginRoute());
}

}  // namespace quelmor::test
