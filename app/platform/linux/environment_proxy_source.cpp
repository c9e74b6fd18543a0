#include "platform/linux/environment_proxy_source.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace quelmor::platform {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

InternetSettingsValues internetSettingsFromEnvironment(const EnvironmentLookup& lookup) {
  std::string_view address;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    const char* value = lookup(name);
    if (value && *value) {
      address = value;
      break;
    }
  }
  if (address.empty()) return {};

  // scheme://[user[:password]@]host:port[/path]
  if (std::size_t schemeEnd = address.find("://"); schemeEnd != std::string_view::npos) {
    std::string_view scheme = address.substr(0, schemeEnd);
    // Only an HTTP proxy can carry the CONNECT tunnels we use; a SOCKS proxy is not one.
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) return {};
    address.remove_prefix(schemeEnd + 3);
  }
  // The credentials go first: a password may hold "/" or "@", so the host starts after the last
  // "@", and only then does a "/" end the address. They are dropped, never passed on or logged.
  address = withoutCredentials(address);
  if (std::size_t pathStart = address.find('/'); pathStart != std::string_view::npos) {
    address = address.substr(0, pathStart);
  }
  return InternetSettingsValues{1, std::string(address)};
}

InternetSettingsValues EnvironmentProxySource::read() const {
  return internetSettingsFromEnvironment([](const char* name) { return std::getenv(name); });
}

std::unique_ptr<InternetSettingsSource> platformInternetSettingsSource() {
  return std::make_unique<EnvironmentProxySource>();
}

}  // namespace quelmor::platform
