#pragma once
// The shared-secrets asset: one text split at every "---" into sections, nothing trimmed.
//   0 generator secret, 1 signature key, 2 payload key, 3 nonce seed, 4 associated data.
// The sections are keys, so they are kept in wiped buffers: a request loads them once and they
// are gone, overwritten, when it drops them.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure_buffer.h"

namespace quelmor {

inline constexpr const char* kSecretsAssetKey = "assets/info.txt";

class SharedSecrets {
 public:
  enum Section : std::size_t {
    kGeneratorSecret = 0,
    kSignatureKey = 1,
    kPayloadKey = 2,
    kNonceSeed = 3,
    kAssociatedData = 4,
  };

  // Splits the asset text; a text without any separator yields one section.
  static SharedSecrets fromText(std::string_view text);
  // Loads "assets/info.txt" through the process-wide asset loader and splits it.
  static SharedSecrets load();

  std::size_t count() const { return sections_.size(); }
  // Throws std::out_of_range naming the missing section. The view lives as long as this object.
  std::string_view section(std::size_t index) const;

 private:
  std::vector<SecureBuffer> sections_;
};

}  // namespace quelmor
