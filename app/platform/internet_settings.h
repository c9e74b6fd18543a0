#pragma once
// The system's proxy setting as raw values, and where they come from: the current user's
// registry on Windows (windows/registry_proxy_reader), the conventional proxy environment
// variables elsewhere (linux/environment_proxy_source). The rules that turn the values into the
// proxy for one address live with the protocol (protocol/proxy/windows_proxy_helper.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelmor::platform {

// The raw setting as the system stores it. A value that is absent, or stored with another type
// than expected, is left empty.
struct InternetSettingsValues {
  std::optional<std::int64_t> proxyEnable;
  std::optional<std::string> proxyServer;
  // The addresses reached without the proxy ("ProxyOverride": "*.corp;10.*;<local>").
  std::optional<std::string> proxyOverride = {};
  // The automatic configuration script's address ("AutoConfigURL").
  std::optional<std::string> autoConfigUrl = {};
  // "Automatically detect settings" (WPAD) is switched on.
  bool autoDetect = false;
};

// What the system's automatic proxy resolution answered for one address.
struct ScriptProxyAnswer {
  // True: connect directly. False: `proxies` holds the proxy list ("host:port", ";"-separated).
  bool direct = true;
  std::string proxies;
};

// read() and proxyFromScript() may throw; the proxy helper treats any failure as "no proxy".
class InternetSettingsSource {
 public:
  virtual ~InternetSettingsSource() = default;
  virtual InternetSettingsValues read() const = 0;

  // Asks the system's own automatic proxy resolution (configuration script or detection, as
  // `values` switch them on) for the proxy of `url`. Nothing when it could not answer (no script
  // found, script failed, or the platform has no such resolution); the manual setting then applies.
  virtual std::optional<ScriptProxyAnswer> proxyFromScript(const InternetSettingsValues& values,
                                                           const std::string& url) const {
    (void)values;
    (void)url;
    return std::nullopt;
  }
};

// The address after its last "@" (the whole address when it has none): "user:password@" is
// dropped, so credentials never become the host or the port, nor reach a log. A password may
// hold "@", hence the last one.
[[nodiscard]] inline std::string_view withoutCredentials(std::string_view address) {
  std::size_t at = address.rfind('@');
  return at == std::string_view::npos ? address : address.substr(at + 1);
}

// The platform's source of the setting.
std::unique_ptr<InternetSettingsSource> platformInternetSettingsSource();

}  // namespace quelmor::platform
