// libFuzzer target for the ".env" reader: any text either reads as a table whose keys and values
// are single trimmed lines, or is refused as empty.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/config/dot_env.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const quelmor::EnvTable table = quelmor::parseEnvFile(text);
    for (const auto& [key, value] : table) {
      if (key.empty() || isBlank(key.front()) || isBlank(key.back())) std::abort();
      if (key.find_first_of("=\n") != std::string_view::npos) std::abort();
      if (value.find('\n') != std::string_view::npos) std::abort();
    }
  } catch (const quelmor::EnvFileError&) {
    // Only a text of blanks is refused.
    if (text.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos) std::abort();
  }
  return 0;
}
