#pragma once
// The publisher rule shared by the Windows and the Linux check, applied to what each read of the
// signer's certificate: all of its common names and the SHA-256 of its public key.

#include <string>
#include <vector>

#include "platform/code_signature.h"

namespace quelmor::platform {

// Empty when the signer is the publisher; otherwise why not. Refuses an empty publisher name, a
// signer with no or several common names, another name, and, when keys are pinned, another key.
std::string publisherRefusal(const InstallerPublisher& publisher,
                             const std::vector<std::string>& signerCommonNames,
                             const std::string& signerKeySha256);

}  // namespace quelmor::platform
