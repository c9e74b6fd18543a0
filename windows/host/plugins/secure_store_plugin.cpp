// Secure key-value store: the entries of the current user's protected key file.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"
#include "storage/protected_key_file.h"

extern "C" void SecureStorePluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(registrar, QUELMOR_CHANNEL_SECURE_STORE,
               {
                   {"read",
                    [](const nlohmann::json& m) {
                      auto value = quelmor::storage::platformSecureKeyStore()->read(
                          m.at("name").get<std::string>());
                      nlohmann::json answer{{"ok", true}};
                      answer["value"] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
                      return answer;
                    }},
                   {"write",
                    [](const nlohmann::json& m) {
                      quelmor::storage::platformSecureKeyStore()->write(
                          m.at("name").get<std::string>(), m.at("value").get<std::string>());
                      return nlohmann::json{{"ok", true}};
                    }},
               });
}
