#include "platform/device_description.h"

namespace quelmor::platform {

std::string windowsProductName(std::string_view productName, unsigned long buildNumber) {
  std::string name(productName);
  if (buildNumber <= 21999) return name;
  for (std::size_t at = name.find("10"); at != std::string::npos; at = name.find("10", at + 2)) {
    name.replace(at, 2, "11");
  }
  return name;
}

std::string osReleasePrettyName(std::string_view osRelease) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  std::string found;
  while (!osRelease.empty()) {
    const std::size_t end = osRelease.find('\n');
    std::string_view line = osRelease.substr(0, end);
    osRelease = end == std::string_view::npos ? std::string_view{} : osRelease.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    std::string_view value = line.substr(kKey.size());
    std::string text;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      // A quoted value may escape ", \, $ and ` with a backslash.
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
      }
    } else {
      text = std::string(value);
    }
    found = text;  // a later assignment wins, as in a shell
  }
  return found;
}

}  // namespace quelmor::platform
