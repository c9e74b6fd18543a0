#include "base/openssl_start.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace quelmor {

void startOpenSslWithoutConfiguration() {
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    throw std::runtime_error("OpenSSL could not be started.");
  }
}

}  // namespace quelmor
