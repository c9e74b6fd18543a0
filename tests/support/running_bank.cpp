#include "running_bank.h"

namespace quelmor::test {

RunningBank::RunningBank(BankSetup setup) : setup_(setup) {
  if (setup_.assets) assets_ = std::make_unique<AssetRootScope>(assetRoot());
  if (setup_.startNow) start();
}

void RunningBank::start() {
  process_ = std::make_unique<DevbankProcess>(dataDir());
  client_ = std::make_unique<BankClient>(process_->port(), dataDir());
  // The bank writes its CA on its first start.
  if (setup_.trustCa && !trusted_) trusted_ = std::make_unique<TrustedCa>(dataDir());
}

void RunningBank::stop() {
  client_.reset();
  process_.reset();
}

void RunningBank::resetControls() const {
  client_->postJson("/devbank/reset", nlohmann::json::object());
}

}  // namespace quelmor::test
