#pragma once
// Reads the current user's system proxy setting and turns it into the one proxy host and port
// for the token service's address. The rules follow the Windows "Internet Settings" values
// (ProxyEnable, ProxyServer, ProxyOverride, AutoConfigURL, automatic detection); other platforms
// provide the same values from their own settings (platform/internet_settings.h).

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

// The parts of an address that the proxy rules look at. Nothing for an address without
// "scheme://" or without a host.
struct ProxyTarget {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without its brackets
  std::string port;    // as written, or the scheme's default ("443", "80"); empty if unknown
};
[[nodiscard]] std::optional<ProxyTarget> proxyTarget(std::string_view url);

// Whether `url` is reached directly according to a ProxyOverride list: entries separated by
// ";" (or "," or white space), matched case-insensitively against the host, "*" standing for any
// run of characters; an entry may carry "scheme://" (only that scheme) and ":port" (only that
// port). "<local>" matches host names without a dot. "<-loopback>" is not acted on.
[[nodiscard]] bool bypassesProxy(std::string_view bypassList, std::string_view url);

// The manual setting for `url`:
// - ProxyEnable must be exactly 1 and ProxyServer non-empty;
// - per-scheme form ("http=a:80;https=b:443"): the entry for the address's scheme; without one
//   the address is reached directly. Its value (after the first "=", up to a second one) must be
//   host ":" port with both non-empty; further ":" pieces are ignored;
// - plain form ("p:8080"): exactly two non-empty pieces around one ":", for every scheme;
// - in either form, "user:password@" before the host is dropped (the host starts after the last
//   "@"), so credentials never become the host or the port, nor reach the log;
// - an address the ProxyOverride list matches is reached directly.
[[nodiscard]] std::optional<ProxySettings> parseProxySettings(
    const platform::InternetSettingsValues& values, std::string_view url);

// The first proxy of a list that the system's automatic resolution answered ("a:8080;b:3128",
// "PROXY a:8080", "a" meaning port 80). Nothing for an empty or unusable first entry.
[[nodiscard]] std::optional<ProxySettings> proxyFromScriptList(std::string_view proxies);

class WindowsProxyHelper {
 public:
  explicit WindowsProxyHelper(std::unique_ptr<platform::InternetSettingsSource> source);

  // The proxy for `url` (the token service's address), or nothing. With an automatic
  // configuration script or automatic detection switched on, the system's resolution decides;
  // when it cannot answer, the manual setting applies, as Windows does. Never throws: any
  // failure to read the setting means no proxy.
  [[nodiscard]] std::optional<ProxySettings> getProxySettings(
      const std::string& url) const noexcept;

 private:
  std::unique_ptr<platform::InternetSettingsSource> source_;
};

}  // namespace quelmor
