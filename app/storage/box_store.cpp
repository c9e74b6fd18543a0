#include "storage/box_store.h"

#include <cctype>

namespace quelmor::storage {

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

BoxStore& BoxStore::instance() {
  static BoxStore* store = new BoxStore();
  return *store;
}

BoxStore::BoxStore() : adapters_(std::make_shared<AdapterRegistry>()) {}

void BoxStore::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
  std::lock_guard guard(mutex_);
  adapters_->registerAdapter(std::move(adapter));
}

Box& BoxStore::openBox(const std::string& name, const std::filesystem::path& folder,
                       const BoxCipher& cipher, BoxReporter& reporter) {
  return openBox(name, folder, cipher, nullptr, reporter);
}

Box& BoxStore::openBox(const std::string& name, const std::filesystem::path& folder,
                       const BoxCipher& cipher,
                       std::unique_ptr<platform::ExclusiveFileLock> heldLock,
                       BoxReporter& reporter) {
  std::lock_guard guard(mutex_);
  std::string key = lowerCase(name);
  if (auto it = boxes_.find(key); it != boxes_.end()) return *it->second;
  auto box = Box::open(name, folder, cipher, adapters_, reporter, std::move(heldLock));
  return *boxes_.emplace(key, std::move(box)).first->second;
}

Box& BoxStore::box(const std::string& name) {
  std::lock_guard guard(mutex_);
  auto it = boxes_.find(lowerCase(name));
  if (it == boxes_.end()) throw BoxNotOpenError("The box \"" + name + "\" is not open.");
  return *it->second;
}

bool BoxStore::isBoxOpen(const std::string& name) const {
  std::lock_guard guard(mutex_);
  return boxes_.count(lowerCase(name)) > 0;
}

void BoxStore::closeBox(const std::string& name) {
  std::unique_ptr<Box> box;
  {
    std::lock_guard guard(mutex_);
    auto it = boxes_.find(lowerCase(name));
    if (it == boxes_.end()) return;
    box = std::move(it->second);
    boxes_.erase(it);
  }
  box->close();
}

}  // namespace quelmor::storage
