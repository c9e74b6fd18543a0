#pragma once
// Reads the current user's system proxy setting and turns it into one proxy host and port.
// The parsing follows the Windows "Internet Settings" values ProxyEnable and ProxyServer; other
// platforms provide the same two values from their own settings (platform/internet_settings.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/internet_settings.h"

namespace quelmor {

// The one proxy that every connection goes through. Both texts are non-empty; the port is kept
// as text exactly as the system stores it (it is not checked to be a number).
struct ProxySettings {
  std::string host;
  std::string port;

  bool operator==(const ProxySettings&) const = default;
};

// The parsing rules on their own:
// - ProxyEnable must be exactly 1 and ProxyServer non-empty;
// - per-scheme form ("http=a:80;https=b:443"): the first entry holding "=" wins whatever its
//   scheme; its value (after the first "=", up to a second one) must be host ":" port with both
//   non-empty; further ":" pieces are ignored;
// - plain form ("p:8080"): exactly two non-empty pieces around one ":".
// - in either form, "user:password@" before the host is dropped (the host starts after the last
//   "@"), so credentials never become the host or the port, nor reach the log.
[[nodiscard]] std::optional<ProxySettings> parseProxySettings(
    const platform::InternetSettingsValues& values);

class WindowsProxyHelper {
 public:
  explicit WindowsProxyHelper(std::unique_ptr<platform::InternetSettingsSource> source);

  // The proxy to use, or nothing. Never throws: any failure to read the setting means no proxy.
  [[nodiscard]] std::optional<ProxySettings> getProxySettings() const noexcept;

 private:
  std::unique_ptr<platform::InternetSettingsSource> source_;
};

}  // namespace quelmor
