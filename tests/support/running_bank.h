#pragma once
// A development bank for a test program: a data folder of its own, the bank running on it and a
// client for it; as the setup asks, the asset loader reads the bank's assets (its certificate,
// secrets and environment file) and this process trusts the bank's CA while the bank lives. It
// ends in the reverse order: the CA no longer trusted, the asset root given back, the bank
// stopped, its folder removed.

#include <filesystem>
#include <memory>
#include <string>

#include "asset_root_scope.h"
#include "bank_client.h"
#include "devbank_process.h"
#include "temp_folder.h"
#include "trusted_ca.h"

namespace quelmor::test {

struct BankSetup {
  bool assets = false;   // the asset loader reads the bank's assets
  bool trustCa = false;  // the bank's CA is trusted, in the suite's own mount namespace
  bool startNow = true;  // false: the test puts files into the data folder, then calls start()
};

class RunningBank {
 public:
  explicit RunningBank(BankSetup setup = {});
  RunningBank(const RunningBank&) = delete;
  RunningBank& operator=(const RunningBank&) = delete;

  // Starts the bank on the data folder; after stop(), again on the records it kept.
  void start();
  void stop();

  DevbankProcess& process() { return *process_; }
  const BankClient& client() const { return *client_; }
  std::string baseUrl() const { return process_->baseUrl(); }
  int port() const { return process_->port(); }

  // The folder of this bank, for the test's own files beside the bank's data folder.
  const TempFolder& folder() const { return folder_; }
  std::filesystem::path dataDir() const { return folder_ / "bank"; }
  std::filesystem::path assetRoot() const { return dataDir() / "assets"; }

  // Sets the bank's test controls back and forgets the requests it received.
  void resetControls() const;

 private:
  BankSetup setup_;
  TempFolder folder_;
  std::unique_ptr<DevbankProcess> process_;
  std::unique_ptr<BankClient> client_;
  std::unique_ptr<AssetRootScope> assets_;
  std::unique_ptr<TrustedCa> trusted_;
};

}  // namespace quelmor::test
