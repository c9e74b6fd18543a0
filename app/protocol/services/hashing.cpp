/*
 * Reduces a map to one canonical text and hashes it to hex, so equal maps sign alike whatever
 * order they iterate in.
 */
#include "protocol/services/hashing.h"

#include <algorithm>
#include <vector>

#include "base/crypto_bytes.h"

namespace quelmor {

SecureBuffer Hashing::signedText(const TextMap& map) {
  struct Entry {
    // Differs from byte order beyond U+FFFF: U+10000 starts with unit D800 and sorts before
    // U+FF5E, though its UTF-8 bytes sort after.
    std::u16string sortKey;
    // Both pointers refer into map, which must stay unchanged until the text is built.
    const std::string* key;
    const std::string* value;
  };
  std::vector<Entry> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map) entries.push_back({utf8ToUtf16(key), &key, &value});
  // Lexicographic order of UTF-16 code units; a prefix sorts first.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.sortKey < b.sortKey; });
  SecureBuffer text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text.append('&');
    text.append(*entries[i].key);
    text.append('=');
    text.append(*entries[i].value);
  }
  return text;
}

std::string Hashing::createSignature(const TextMap& map) {
  return sha256Hash(signedText(map).view());
}

std::string Hashing::sha256Hash(std::string_view text) { return toHexLower(sha256(text)); }

}  // namespace quelmor
