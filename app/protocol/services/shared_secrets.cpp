/*
 * Cuts one text into wiped buffers at each separator and hands the pieces out by position.
 * Splitting accepts any number of sections; a missing one surfaces only when section() is asked
 * for it, as an exception that names it.
 */
#include "protocol/services/shared_secrets.h"

#include "protocol/config/asset_loader.h"

namespace quelmor {

namespace {
constexpr std::string_view kSeparator = "---";

// Serves the error message of section() only; an index outside the enum still gets a word.
const char* sectionName(std::size_t index) {
  switch (index) {
    case SharedSecrets::kGeneratorSecret:
      return "generator secret";
    case SharedSecrets::kSignatureKey:
      return "signature key";
    case SharedSecrets::kPayloadKey:
      return "payload key";
    case SharedSecrets::kNonceSeed:
      return "nonce seed";
    case SharedSecrets::kAssociatedData:
      return "associated data";
    default:
      return "unnamed";
  }
}
}  // namespace

SharedSecrets SharedSecrets::fromText(std::string_view text) {
  SharedSecrets secrets;
  std::size_t start = 0;
  while (true) {
    // The search resumes right after the separator found, so n separators give n + 1 sections,
    // empty ones included: "a------b" gives "a", "" and "b".
    std::size_t at = text.find(kSeparator, start);
    if (at == std::string_view::npos) {
      secrets.sections_.push_back(SecureBuffer::copyOf(text.substr(start)));
      break;
    }
    secrets.sections_.push_back(SecureBuffer::copyOf(text.substr(start, at - start)));
    start = at + kSeparator.size();
  }
  return secrets;
}

SharedSecrets SharedSecrets::load() {
  // The loader's copy of the text is wiped once it is split.
  const SecureBuffer text(AssetLoader::instance().loadString(kSecretsAssetKey));
  return fromText(text.view());
}

std::string_view SharedSecrets::section(std::size_t index) const {
  if (index >= sections_.size()) {
    throw std::out_of_range("shared-secrets asset has no section " + std::to_string(index) + " (" +
                            sectionName(index) + "): it has " + std::to_string(sections_.size()) +
                            " section(s)");
  }
  return sections_[index].view();
}

}  // namespace quelmor
