#pragma once
// The proxy setting on platforms without a proxy registry: the conventional environment variables
// https_proxy, HTTPS_PROXY, http_proxy and HTTP_PROXY (the first one set wins). Its address is
// mapped onto the same two values the Windows registry holds, so one set of parsing rules decides
// for every platform: "http://user@proxy:3128/" becomes ProxyEnable 1, ProxyServer "proxy:3128".
// There is no bypass list (no_proxy is not read) and no credentials are used.

#include <functional>

#include "platform/internet_settings.h"

namespace quelmor::platform {

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The values for an environment given as a lookup function (std::getenv for the process).
// Nothing set, or an address with a scheme other than http or https, gives empty values.
[[nodiscard]] InternetSettingsValues internetSettingsFromEnvironment(
    const EnvironmentLookup& lookup);

class EnvironmentProxySource : public InternetSettingsSource {
 public:
  InternetSettingsValues read() const override;
};

}  // namespace quelmor::platform
