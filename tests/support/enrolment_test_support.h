#pragma once
// A development bank for the enrolment tests and a process prepared against it: the bank's assets
// as the asset root, its environment file loaded, the service registry set up and the record
// store opened in a private home. The device description is fixed.

#include <QTcpServer>
#include <QtTest>

#include <fstream>

#include <memory>
#include <optional>

#include "application/locator_setup.h"
#include "client/activation/activate/activate_cubit.h"
#include "platform/device_description.h"
#include "protocol/config/asset_loader.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "running_bank.h"
#include "shell/locator/locator.h"
#include "shell_test_support.h"

namespace quelmor::test {

inline const platform::DeviceDescription kTestDevice{"PC-01.example.local", "Windows 11 Pro"};

class FixedDevice : public platform::DeviceInfoProvider {
 public:
  platform::DeviceDescription read() const override { return kTestDevice; }
};

inline std::shared_ptr<const platform::DeviceInfoProvider> fixedDevice() {
  return std::make_shared<FixedDevice>();
}

// The activation holder's dependencies with only the description of this PC replaced.
inline activate::ActivateCubit::Dependencies describedBy(
    std::shared_ptr<const platform::DeviceInfoProvider> device) {
  activate::ActivateCubit::Dependencies dependencies;
  dependencies.device = std::move(device);
  return dependencies;
}

// One bank per test program; its CA is trusted while it runs, in the suite's own mount namespace
// (TRUSTS_CA), so that a bank the system trusts is at hand: the program itself pins the bank's
// certificate asset for every request, PIN setup included.
class EnrolmentBank {
 public:
  // Points the process at an address where nothing listens (the bank's assets otherwise).
  void pointAtNothing() {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const int port = closed.serverPort();
    closed.close();
    pointAt("https://127.0.0.1:" + std::to_string(port) + "/");
  }

  // Points the process at another base address; the bank's other assets (its pinned certificate
  // among them) stay.
  void pointAt(const std::string& baseUrl) {
    const std::filesystem::path root = bank_.folder() / "elsewhere";
    std::filesystem::remove_all(root);
    std::filesystem::copy(assetRoot(), root, std::filesystem::copy_options::recursive);
    std::ofstream(root / ".env", std::ios::trunc) << "prod_base_url=" << baseUrl << "\n";
    AssetLoader::instance().setRoot(root);
    AssetLoader::instance().clearCache();
    DotEnv::resetForTesting();
    DotEnv::load();
    AppEnviroment::resetForTesting();
    AppEnviroment::setUpEnv();
  }

  test::DevbankProcess& process() { return bank_.process(); }
  const test::BankClient& client() const { return bank_.client(); }
  std::filesystem::path assetRoot() const { return bank_.assetRoot(); }

  // Start-up's steps up to the opened store, against this bank.
  void prepareProcess() {
    resetProcessState();
    bank_.resetControls();
    AssetLoader::instance().setRoot(assetRoot());
    DotEnv::load();
    AppEnviroment::setUpEnv();
    setUpLocator();
    home_.reset();
    home_ = std::make_unique<TempHome>();
    locator().get<DatabaseService>().opendb();
  }
  void endProcess() {
    resetProcessState();
    home_.reset();
  }

  // The decrypted requests the bank received on a path, oldest first.
  std::vector<nlohmann::ordered_json> requests(const std::string& path) const {
    std::vector<nlohmann::ordered_json> found;
    for (const auto& entry : bank_.client().get("/devbank/requests").json()) {
      if (entry.at("path").get<std::string>().find(path) == std::string::npos) continue;
      found.push_back(nlohmann::ordered_json::parse(entry.at("plaintext").get<std::string>()));
    }
    return found;
  }

 private:
  RunningBank bank_{BankSetup{.trustCa = true}};
  std::unique_ptr<TempHome> home_;
};

}  // namespace quelmor::test
