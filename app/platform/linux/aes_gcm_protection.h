#pragma once
// The Linux stand-in for the Windows Data Protection API: AES-256-GCM under the user's master
// key. A protected blob is: version byte 1, a random 12-byte nonce, the ciphertext and the 16-byte
// tag. Another user's blob (another master key) or a damaged one fails its tag and is refused.

#include <memory>

#include "platform/data_protection.h"
#include "platform/linux/master_key.h"

namespace quelmor::platform {

class AesGcmDataProtection : public DataProtection {
 public:
  explicit AesGcmDataProtection(std::shared_ptr<MasterKeySource> masterKey)
      : masterKey_(std::move(masterKey)) {}
  std::string protect(std::string_view plaintext) override;
  std::string unprotect(std::string_view blob) override;

 private:
  std::shared_ptr<MasterKeySource> masterKey_;
};

}  // namespace quelmor::platform
