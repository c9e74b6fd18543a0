// The master key's entry in the desktop's Secret Service, through libsecret.

#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/linux/master_key.h"

namespace quelmor::platform {

namespace {

const SecretSchema* masterKeySchema() {
  static const SecretSchema schema = {
      "org.quelmor.DataProtection",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kPurpose = "master-key";

class SecretServiceKeyring : public Keyring {
 public:
  bool reachable() override {
    // Without a session bus libsecret could only fail (or try to start one): do not ask.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
  }

  std::optional<std::string> lookup() override {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(masterKeySchema(), nullptr, &error, "purpose",
                                              kPurpose, nullptr);
    if (error != nullptr) {
      std::string message = error->message ? error->message : "unknown error";
      g_error_free(error);
      throw KeyringUnavailable(message);
    }
    if (text == nullptr) return std::nullopt;
    std::string result(text);
    secret_password_free(text);
    return result;
  }

  bool store(const std::string& text) override {
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(masterKeySchema(), SECRET_COLLECTION_DEFAULT,
                                                 "quelmor master key", text.c_str(), nullptr,
                                                 &error, "purpose", kPurpose, nullptr);
    if (error != nullptr) {
      g_error_free(error);
      return false;
    }
    return stored != FALSE;
  }
};

}  // namespace

std::unique_ptr<Keyring> secretServiceKeyring() { return std::make_unique<SecretServiceKeyring>(); }

}  // namespace quelmor::platform
