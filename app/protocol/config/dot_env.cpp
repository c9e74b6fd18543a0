#include "protocol/config/dot_env.h"

#include <optional>

#include "protocol/config/asset_loader.h"

namespace quelmor {

namespace {

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<EnvTable>& loaded() {
  static std::optional<EnvTable> table;
  return table;
}

}  // namespace

EnvTable parseEnvFile(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
    throw EnvFileError("the environment file is empty");
  }
  EnvTable table;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;

    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, 7) == "export ") line = trim(line.substr(7));
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, equals));
    if (key.empty()) continue;
    table[std::string(key)] = std::string(unquote(trim(line.substr(equals + 1))));
  }
  return table;
}

void DotEnv::load(const std::string& assetKey) {
  std::string text = AssetLoader::instance().loadString(assetKey);
  loaded() = parseEnvFile(text);
}

bool DotEnv::isLoaded() { return loaded().has_value(); }

std::string DotEnv::get(const std::string& key) {
  if (!loaded()) throw std::logic_error("the environment file has not been loaded");
  auto it = loaded()->find(key);
  return it == loaded()->end() ? std::string() : it->second;
}

void DotEnv::resetForTesting() { loaded().reset(); }

}  // namespace quelmor
