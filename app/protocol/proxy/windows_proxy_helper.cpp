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

// The non-empty pieces between any of the separators.
std::vector<std::string_view> tokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

// "*" matches any run of characters (none included); the rest case-insensitively.
bool matchesPattern(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// One ProxyOverride entry against the address.
bool entryMatches(std::string_view entry, const ProxyTarget& target) {
  if (entry == "<local>") {
    return target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos;
  }
  if (entry.front() == '<') return false;  // "<-loopback>" and other markers
  if (std::size_t schemeEnd = entry.find("://"); schemeEnd != std::string_view::npos) {
    if (lowered(entry.substr(0, schemeEnd)) != target.scheme) return false;
    entry.remove_prefix(schemeEnd + 3);
  }
  std::string_view hostPattern = entry;
  std::string_view portPattern;
  if (!entry.empty() && entry.front() == '[') {
    std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return false;
    hostPattern = entry.substr(1, close - 1);
    std::string_view rest = entry.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portPattern = rest.substr(1);
    }
  } else if (std::size_t colon = entry.rfind(':'); colon != std::string_view::npos) {
    hostPattern = entry.substr(0, colon);
    portPattern = entry.substr(colon + 1);
  }
  if (!portPattern.empty() && !matchesPattern(portPattern, target.port)) return false;
  return !hostPattern.empty() && matchesPattern(hostPattern, target.host);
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

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ProxyTarget> proxyTarget(std::string_view url) {
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  ProxyTarget target;
  target.scheme = lowered(url.substr(0, schemeEnd));
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  authority = platform::withoutCredentials(authority);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  target.host = lowered(host);
  if (!port.empty()) {
    target.port = std::string(port);
  } else if (target.scheme == "https") {
    target.port = "443";
  } else if (target.scheme == "http") {
    target.port = "80";
  }
  return target;
}

bool bypassesProxy(std::string_view bypassList, std::string_view url) {
  std::optional<ProxyTarget> target = proxyTarget(url);
  if (!target) return false;
  for (std::string_view entry : tokens(bypassList, "; \t\r\n,")) {
    if (entryMatches(entry, *target)) return true;
  }
  return false;
}

std::optional<ProxySettings> parseProxySettings(const platform::InternetSettingsValues& values,
                                                std::string_view url) {
  if (!values.proxyEnable || *values.proxyEnable != 1) return std::nullopt;
  if (!values.proxyServer || values.proxyServer->empty()) return std::nullopt;
  if (values.proxyOverride && bypassesProxy(*values.proxyOverride, url)) return std::nullopt;
  const std::string& server = *values.proxyServer;

  if (server.find('=') == std::string::npos) return fromPlainForm(server);
  // The per-scheme form: only the entry for the address's own scheme counts.
  std::optional<ProxyTarget> target = proxyTarget(url);
  if (!target) return std::nullopt;
  for (std::string_view entry : split(server, ';')) {
    entry = trimmed(entry);
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    if (lowered(trimmed(entry.substr(0, equals))) == target->scheme) {
      return fromPerSchemeEntry(entry);
    }
  }
  return std::nullopt;
}

std::optional<ProxySettings> proxyFromScriptList(std::string_view proxies) {
  std::vector<std::string_view> entries = tokens(proxies, "; \t\r\n");
  if (entries.empty()) return std::nullopt;
  std::size_t first = 0;
  // A script's own form ("PROXY a:8080") as some resolvers pass it on.
  if (lowered(entries[0]) == "proxy") first = 1;
  if (first >= entries.size()) return std::nullopt;
  std::string_view entry = platform::withoutCredentials(entries[first]);
  std::vector<std::string_view> pieces = split(entry, ':');
  if (pieces[0].empty() || pieces.size() > 2) return std::nullopt;
  if (pieces.size() == 1) return ProxySettings{std::string(pieces[0]), "80"};
  if (pieces[1].empty()) return std::nullopt;
  return ProxySettings{std::string(pieces[0]), std::string(pieces[1])};
}

WindowsProxyHelper::WindowsProxyHelper(std::unique_ptr<platform::InternetSettingsSource> source)
    : source_(std::move(source)) {}

std::optional<ProxySettings> WindowsProxyHelper::getProxySettings(
    const std::string& url) const noexcept {
  try {
    if (!source_) return std::nullopt;
    const platform::InternetSettingsValues values = source_->read();
    const bool automatic =
        values.autoDetect || (values.autoConfigUrl && !values.autoConfigUrl->empty());
    if (automatic) {
      std::optional<platform::ScriptProxyAnswer> answer = source_->proxyFromScript(values, url);
      if (answer) {
        if (answer->direct) return std::nullopt;
        return proxyFromScriptList(answer->proxies);
      }
      // No answer from the automatic resolution: Windows falls back to the manual setting.
    }
    return parseProxySettings(values, url);
  } catch (...) {
    // A missing key, an unreadable value or anything else: run without a proxy.
    return std::nullopt;
  }
}

}  // namespace quelmor
