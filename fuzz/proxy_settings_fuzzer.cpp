// libFuzzer target for the system proxy setting: the raw values as the registry holds them
// (ProxyEnable, ProxyServer) and the conventional proxy environment variables, both through the
// one set of parsing rules. A proxy that is found must have a non-empty host and port, neither
// holding ":" or "@" (so no credentials pass on to the connection or the log).
//
// The first input byte picks the form:
//   0  registry: the next byte says which values are present; then 8 bytes of ProxyEnable
//      (little-endian), then ProxyServer
//   1  registry, ProxyEnable 1: the rest is ProxyServer
//   2  environment: the rest is split at zero bytes into https_proxy, HTTPS_PROXY, http_proxy
//      and HTTP_PROXY (fewer pieces leave the last ones unset)
//   3  an address and the rules around it: the rest is split at zero bytes into the address,
//      ProxyServer, ProxyOverride and an automatic resolution's proxy list

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/environment_proxy_source.h"
#include "protocol/proxy/windows_proxy_helper.h"

namespace {

using namespace quelmor;
using namespace quelmor::platform;

class FixedSource : public InternetSettingsSource {
 public:
  explicit FixedSource(InternetSettingsValues values) : values_(std::move(values)) {}
  InternetSettingsValues read() const override { return values_; }

 private:
  InternetSettingsValues values_;
};

const std::string kServiceUrl = "https://bank.example/";

void checkFound(const std::optional<ProxySettings>& found) {
  if (!found) return;
  for (const std::string* text : {&found->host, &found->port}) {
    if (text->empty() || text->find_first_of(":@") != std::string::npos) std::abort();
  }
}

void check(const InternetSettingsValues& values, const std::string& url = kServiceUrl) {
  const std::optional<ProxySettings> direct = parseProxySettings(values, url);
  const std::optional<ProxySettings> helper =
      WindowsProxyHelper(std::make_unique<FixedSource>(values)).getProxySettings(url);
  if (direct != helper) std::abort();
  checkFound(direct);
}

void registry(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return;
  InternetSettingsValues values;
  if (data[0] & 1) {
    std::uint64_t enable = 0;
    std::memcpy(&enable, data + 1, 8);
    values.proxyEnable = static_cast<std::int64_t>(enable);
  }
  if (data[0] & 2)
    values.proxyServer = std::string(reinterpret_cast<const char*>(data + 9), size - 9);
  check(values);
}

// The input's first four NUL-separated pieces (fewer when it has fewer).
std::vector<std::string> splitAtZeros(std::string_view rest) {
  std::vector<std::string> pieces;
  while (pieces.size() < 4) {
    std::size_t zero = rest.find('\0');
    pieces.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return pieces;
}

void environment(std::string_view rest) {
  const std::vector<std::string> pieces = splitAtZeros(rest);
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
  const InternetSettingsValues values =
      internetSettingsFromEnvironment([&](const char* name) -> const char* {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (std::strcmp(name, names[i]) == 0) return pieces[i].c_str();
        }
        return nullptr;
      });
  if (values.proxyServer && values.proxyServer->find('/') != std::string::npos) std::abort();
  check(values);
}

void rules(std::string_view rest) {
  std::vector<std::string> pieces = splitAtZeros(rest);
  pieces.resize(4);
  InternetSettingsValues values{1, pieces[1]};
  values.proxyOverride = pieces[2];
  // A bypassed address never gets a proxy.
  if (bypassesProxy(pieces[2], pieces[0]) && parseProxySettings(values, pieces[0])) std::abort();
  (void)proxyTarget(pieces[0]);
  check(values, pieces[0]);
  checkFound(proxyFromScriptList(pieces[3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 4;
  ++data;
  --size;
  switch (mode) {
    case 0:
      registry(data, size);
      break;
    case 1:
      check({1, std::string(reinterpret_cast<const char*>(data), size)});
      break;
    case 2:
      environment(std::string_view(reinterpret_cast<const char*>(data), size));
      break;
    case 3:
      rules(std::string_view(reinterpret_cast<const char*>(data), size));
      break;
  }
  return 0;
}
