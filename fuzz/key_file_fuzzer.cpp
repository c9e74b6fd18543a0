// libFuzzer target for the decrypted text of the protected key file. The reader must agree with
// a general JSON parser (nlohmann's, as the file was read before): a text is read exactly when it
// is a JSON object, with its string members by the parser's rules (a repeated name keeps its
// first place and its last value), and otherwise refused with KeyFileTextError. Entries that
// read must be stored again as the key file writes them and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/key_file_text.h"

namespace {

using quelmor::storage::KeyFileEntries;
using quelmor::storage::KeyFileTextError;
using quelmor::storage::readKeyFileText;

// The string members by the general parser, or false when it refuses the text or it is no object.
bool parsedByNlohmann(const std::string& plain,
                      std::vector<std::pair<std::string, std::string>>& out) {
  // One deliberate difference: nlohmann's parser takes a NUL byte between tokens for the end of
  // the text and ignores what follows; the key file's reader refuses it like any stray byte.
  if (plain.find('\0') != std::string::npos) return false;
  nlohmann::ordered_json document;
  try {
    document = nlohmann::ordered_json::parse(plain);
  } catch (const nlohmann::ordered_json::exception&) {
    return false;
  }
  if (!document.is_object()) return false;
  for (const auto& [name, value] : document.items()) {
    if (value.is_string()) out.emplace_back(name, value.get<std::string>());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string plain(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> expected;
  const bool accepted = parsedByNlohmann(plain, expected);
  try {
    const KeyFileEntries entries = readKeyFileText(plain);
    if (!accepted || entries.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].first != expected[i].first || entries[i].second.view() != expected[i].second) {
        std::abort();
      }
    }
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [name, value] : entries) document[name] = std::string(value.view());
    if (document.size() != entries.size()) std::abort();  // each name once
    if (readKeyFileText(document.dump()) != entries) std::abort();
  } catch (const KeyFileTextError& e) {
    if (accepted || e.logLine().empty()) std::abort();
  }
  return 0;
}
