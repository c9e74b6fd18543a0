/*
 * Maps asset keys to files below a root directory and returns their contents. loadString goes
 * through the cache, while loadBytes goes to disk and does not see preloaded texts. One mutex
 * guards both the root and the cache, so setRoot should come before the first load.
 */
#include "protocol/config/asset_loader.h"

#include <fstream>
#include <iterator>

namespace quelmor {

AssetLoader& AssetLoader::instance() {
  static AssetLoader loader;
  return loader;
}

void AssetLoader::setRoot(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
  // Texts cached under the old root must not answer for the new one; preloaded texts go too.
  cache_.clear();
}

std::filesystem::path AssetLoader::root() const {
  std::lock_guard lock(mutex_);
  return root_;
}

// The caller must hold mutex_: root_ is read here, and locking again would deadlock.
std::filesystem::path AssetLoader::pathFor(const std::string& key) const {
  std::filesystem::path relative(key);
  // Asset keys are fixed names inside the asset directory; never follow one outside it.
  if (relative.is_absolute() || key.find("..") != std::string::npos) {
    throw AssetError("invalid asset key: " + key);
  }
  return root_ / relative;
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetError("unable to load asset: " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw AssetError("unable to read asset: " + path.string());
  return data;
}

std::string AssetLoader::loadString(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // The lock stays held during the read, so concurrent callers load a key once. A failure throws
  // before anything is cached, and the next call tries again.
  std::string text = readFileBytes(pathFor(key));
  cache_.emplace(key, text);
  return text;
}

std::string AssetLoader::loadBytes(const std::string& key) const {
  std::filesystem::path path;
  {
    std::lock_guard lock(mutex_);
    path = pathFor(key);
  }
  return readFileBytes(path);
}

void AssetLoader::preload(const std::string& key, std::string text) {
  std::lock_guard lock(mutex_);
  cache_[key] = std::move(text);
}

void AssetLoader::clearCache() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

}  // namespace quelmor
