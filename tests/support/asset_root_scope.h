#pragma once
// Points the asset loader at another folder for the length of a test.

#include <filesystem>

#include "protocol/config/asset_loader.h"

namespace quelmor::test {

// The asset loader reads from `root` until the scope ends (then from the previous root).
class AssetRootScope {
 public:
  explicit AssetRootScope(const std::filesystem::path& root)
      : previous_(AssetLoader::instance().root()) {
    AssetLoader::instance().setRoot(root);
  }
  ~AssetRootScope() { AssetLoader::instance().setRoot(previous_); }
  AssetRootScope(const AssetRootScope&) = delete;
  AssetRootScope& operator=(const AssetRootScope&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace quelmor::test
