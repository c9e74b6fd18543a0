#pragma once
// The publisher whose code signature a downloaded installer must carry: the common name of the
// signing certificate, fixed when the program is built (QUELMOR_INSTALLER_PUBLISHER).

#include <string>

namespace quelmor {

std::string installerPublisher();

}  // namespace quelmor
