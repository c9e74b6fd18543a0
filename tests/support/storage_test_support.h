#pragma once
// Helpers shared by the record store tests: hex, files, Users from the vectors' JSON.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/data_protection.h"
#include "protocol/model/user.h"
#include "storage/secure_key_store.h"
#include "storage/value_codec.h"
#include "temp_folder.h"

namespace quelmor::test {

std::vector<std::uint8_t> hexBytes(const std::string& hex);
std::string fileBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// {"serialNumber": ..., "appState": "active" | "inActive" | null, ...}; null is absent.
User userFromJson(const nlohmann::ordered_json& json);

// The adapters of the record, registered as the store registers them.
std::shared_ptr<storage::AdapterRegistry> recordAdapters();

// A secure key store in memory that counts its writes.
class MemoryKeyStore : public storage::SecureKeyStore {
 public:
  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& text) override;
  std::map<std::string, std::string> entries;
  int writes = 0;
};

// A stand-in protection whose blobs are "P:" + plaintext, so tests can write any plaintext.
class VisibleProtection : public platform::DataProtection {
 public:
  std::string protect(std::string_view plaintext) override;
  std::string unprotect(std::string_view blob) override;
};

}  // namespace quelmor::test
