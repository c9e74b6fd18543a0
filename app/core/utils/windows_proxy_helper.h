#pragma once
// Reads the current user's system proxy setting and turns it into one proxy host and port.
// The parsing follows the Windows "Internet Settings" values ProxyEnable and ProxyServer; other
// platforms provide the same two values from their own settings (see proxy_settings_source.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelmor {

// The one proxy that every connection goes through. Both texts are non-empty; the port is kept
// as text exactly as the system stores it (it is not checked to be a number).
struct ProxySettings {
  std::string host;
  std::string port;

  bool operator==(const ProxySettings&) const = default;
};

// The raw setting as the system stores it. A value that is absent, or stored with another type
// than expected, is left empty.
struct InternetSettingsValues {
  std::optional<std::int64_t> proxyEnable;
  std::optional<std::string> proxyServer;
};

// Where the raw values come from: the registry on Windows, the environment elsewhere.
// read() may throw; the helper treats any failure as "no proxy".
class InternetSettingsSource {
 public:
  virtual ~InternetSettingsSource() = default;
  virtual InternetSettingsValues read() const = 0;
};

// The parsing rules on their own:
// - ProxyEnable must be exactly 1 and ProxyServer non-empty;
// - per-scheme form ("http=a:80;https=b:443"): the first entry holding "=" wins whatever its
//   scheme; its value (after the first "=", up to a second one) must be host ":" port with both
//   non-empty; further ":" pieces are ignored;
// - plain form ("p:8080"): exactly two non-empty pieces around one ":".
// - in either form, "user:password@" before the host is dropped (the host starts after the last
//   "@"), so credentials never become the host or the port, nor reach the log.
std::optional<ProxySettings> parseProxySettings(const InternetSettingsValues& values);

// The address after its last "@" (the whole address when it has none).
std::string_view withoutCredentials(std::string_view address);

class WindowsProxyHelper {
 public:
  explicit WindowsProxyHelper(std::unique_ptr<InternetSettingsSource> source);

  // The proxy to use, or nothing. Never throws: any failure to read the setting means no proxy.
  std::optional<ProxySettings> getProxySettings() const noexcept;

 private:
  std::unique_ptr<InternetSettingsSource> source_;
};

// The platform's source of the setting: the current user's registry on Windows, the conventional
// proxy environment variables elsewhere.
std::unique_ptr<InternetSettingsSource> makeSystemInternetSettingsSource();

}  // namespace quelmor
