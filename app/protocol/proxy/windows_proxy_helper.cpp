#include "protocol/proxy/windows_proxy_helper.h"

#include <string_view>
#include <vector>

namespace quelmor {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<ProxySettings> fromPerSchemeEntry(std::string_view entry) {
  // "scheme=host:port": the value runs from the first "=" up to a second "=", if any.
  std::vector<std::string_view> sides = split(entry, '=');
  std::string_view value = platform::withoutCredentials(sides[1]);
  if (value.empty()) return std::nullopt;
  std::vector<std::string_view> pieces = split(value, ':');
  if (pieces[0].empty() || pieces.size() < 2 || pieces[1].empty()) return std::nullopt;
  return ProxySettings{std::string(pieces[0]), std::string(pieces[1])};
}

std::optional<ProxySettings> fromPlainForm(std::string_view server) {
  std::vector<std::string_view> pieces = split(platform::withoutCredentials(server), ':');
  if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) return std::nullopt;
  return ProxySettings{std::string(pieces[0]), std::string(pieces[1])};
}

}  // namespace

std::optional<ProxySettings> parseProxySettings(const platform::InternetSettingsValues& values) {
  if (!values.proxyEnable || *values.proxyEnable != 1) return std::nullopt;
  if (!values.proxyServer || values.proxyServer->empty()) return std::nullopt;
  const std::string& server = *values.proxyServer;

  for (std::string_view entry : split(server, ';')) {
    if (entry.find('=') != std::string_view::npos) return fromPerSchemeEntry(entry);
  }
  return fromPlainForm(server);
}

WindowsProxyHelper::WindowsProxyHelper(std::unique_ptr<platform::InternetSettingsSource> source)
    : source_(std::move(source)) {}

std::optional<ProxySettings> WindowsProxyHelper::getProxySettings() const noexcept {
  try {
    if (!source_) return std::nullopt;
    return parseProxySettings(source_->read());
  } catch (...) {
    // A missing key, an unreadable value or anything else: run without a proxy.
    return std::nullopt;
  }
}

}  // namespace quelmor
