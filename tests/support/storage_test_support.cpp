#include "storage_test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/crypto_bytes.h"

namespace quelmor::test {

std::vector<std::uint8_t> hexBytes(const std::string& hex) {
  auto bytes = fromHex(hex);
  if (!bytes) throw std::invalid_argument("not hex: " + hex);
  return *bytes;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

User userFromJson(const nlohmann::ordered_json& json) {
  auto text = [&](const char* name) -> std::optional<std::string> {
    if (!json.contains(name) || json[name].is_null()) return std::nullopt;
    return json[name].get<std::string>();
  };
  User user;
  user.serialNumber = text("serialNumber");
  user.activationCode = text("activationCode");
  if (auto state = text("appState")) {
    user.appState = *state == "active" ? AppState::active : AppState::inActive;
  }
  user.brand = text("brand");
  user.model = text("model");
  return user;
}

std::shared_ptr<storage::AdapterRegistry> recordAdapters() {
  auto adapters = std::make_shared<storage::AdapterRegistry>();
  adapters->registerAdapter(std::make_shared<UserAdapter>());
  adapters->registerAdapter(std::make_shared<AppStateAdapter>());
  return adapters;
}

std::string VisibleProtection::protect(std::string_view plaintext) {
  return "P:" + std::string(plaintext);
}

std::string VisibleProtection::unprotect(std::string_view blob) {
  if (blob.substr(0, 2) != "P:") throw platform::DataProtectionError("Failure on unprotect", 13);
  return std::string(blob.substr(2));
}

}  // namespace quelmor::test
