// libFuzzer target for the decrypted text of the protected key file. Entries that read must be
// stored again as the key file writes them (a compact JSON object in the same order) and read
// back unchanged; any other text must be refused with KeyFileTextError.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/key_file_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmor::storage;
  const std::string plain(reinterpret_cast<const char*>(data), size);
  try {
    const KeyFileEntries entries = readKeyFileText(plain);
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [name, value] : entries) document[name] = std::string(value.view());
    if (document.size() != entries.size()) std::abort();  // each name once
    if (readKeyFileText(document.dump()) != entries) std::abort();
  } catch (const KeyFileTextError& e) {
    if (e.logLine().empty()) std::abort();
  }
  return 0;
}
