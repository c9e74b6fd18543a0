// URL launching: opens web addresses in the user's browser. Only absolute https addresses are
// launched, so that a text from outside cannot start a program or open a file, and a portal is
// never shown over plain http.

#include <windows.h>
#include <shellapi.h>

#include <cctype>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

namespace quelmor::plugins {

bool isLaunchableWebAddress(const std::string& url) {
  auto starts = [&](const char* scheme) {
    const std::string prefix(scheme);
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  if (!starts("https://")) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F || c == '"') return false;  // no blanks, controls or quotes
  }
  return true;
}

}  // namespace quelmor::plugins

extern "C" void UrlLauncherPluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(
      registrar, QUELMOR_CHANNEL_URL_LAUNCHER,
      {
          {"canLaunch",
           [](const nlohmann::json& m) {
             return nlohmann::json{{"ok", isLaunchableWebAddress(m.at("url").get<std::string>())}};
           }},
          {"launch",
           [](const nlohmann::json& m) {
             const std::string url = m.at("url").get<std::string>();
             if (!isLaunchableWebAddress(url)) {
               return failure("not an https address");
             }
             const std::optional<std::wstring> wide = utf16FromUtf8(url);
             if (!wide || wide->empty()) return failure("address is not UTF-8");
             auto result = reinterpret_cast<INT_PTR>(
                 ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
             if (result <= 32) return failure("the address could not be opened");
             return nlohmann::json{{"ok", true}};
           }},
      });
}
