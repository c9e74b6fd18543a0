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

#include "memory_key_store.h"
#include "platform/data_protection.h"
#include "protocol/model/user.h"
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

// A stand-in protection whose blobs are "P:" + plaintext, so tests can write any plaintext.
class VisibleProtection : public platform::DataProtection {
 public:
  std::string protect(std::string_view plaintext) override;
  std::string unprotect(std::string_view blob) override;
};

}  // namespace quelmor::test
