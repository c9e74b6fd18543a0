#include "platform/code_signing/publisher_match.h"

#include <algorithm>
#include <cctype>

namespace quelmor::platform {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string publisherRefusal(const InstallerPublisher& publisher,
                             const std::vector<std::string>& signerCommonNames,
                             const std::string& signerKeySha256) {
  if (publisher.commonName.empty())
    return "no publisher is configured, so no installer is accepted";
  if (signerCommonNames.empty()) return "the signer's certificate has no common name";
  // Two names would make "the" publisher ambiguous.
  if (signerCommonNames.size() > 1) return "the signer's certificate has several common names";
  if (signerCommonNames.front() != publisher.commonName) {
    return "the file is signed by \"" + signerCommonNames.front() + "\", not by the publisher \"" +
           publisher.commonName + "\"";
  }
  if (!publisher.keySha256.empty()) {
    const std::string key = lowered(signerKeySha256);
    const bool pinned = std::any_of(publisher.keySha256.begin(), publisher.keySha256.end(),
                                    [&](const std::string& pin) { return lowered(pin) == key; });
    if (key.empty() || !pinned) return "the signer's key is not one of the publisher's pinned keys";
  }
  return {};
}

}  // namespace quelmor::platform
