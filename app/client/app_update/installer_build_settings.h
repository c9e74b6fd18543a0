#pragma once
// What the build fixes about an installer the program accepts: who must have signed it (the
// common name QUELMOR_INSTALLER_PUBLISHER and, when set, the pinned public keys
// QUELMOR_INSTALLER_KEY_PINS) and how large its download may be (QUELMOR_MAX_INSTALLER_BYTES).
// Build settings, not files the user's account could change.

#include <QtGlobal>

#include "platform/code_signature.h"

namespace quelmor {

platform::InstallerPublisher installerPublisher();

// The largest installer download accepted, in bytes.
qint64 installerSizeLimit();

}  // namespace quelmor
