#pragma once
// A secure key store in memory that counts its writes: the record store's key without the
// platform's protected key file.

#include <map>
#include <optional>
#include <string>

#include "storage/secure_key_store.h"

namespace quelmor::test {

class MemoryKeyStore : public storage::SecureKeyStore {
 public:
  std::optional<std::string> read(const std::string& name) override {
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& name, const std::string& text) override {
    entries[name] = text;
    ++writes;
  }
  std::map<std::string, std::string> entries;
  int writes = 0;
};

}  // namespace quelmor::test
