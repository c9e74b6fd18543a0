// The Linux data protection: AES-256-GCM under a master key from the Secret Service or from a
// private file in the application's data folder.

#include "platform/data_protection.h"
#include "platform/folders.h"
#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"

namespace quelmor::platform {

std::unique_ptr<DataProtection> platformDataProtection() {
  auto folder = platformAppSupportFolderProvider()->appSupportFolder() / "protection";
  return std::make_unique<AesGcmDataProtection>(
      std::make_shared<KeyringOrFileMasterKey>(secretServiceKeyring(), folder));
}

}  // namespace quelmor::platform
