#pragma once
// Starts OpenSSL without a configuration file. OpenSSL 3 otherwise reads one on its first use
// (a plain digest is enough): the file named by OPENSSL_CONF, or openssl.cnf in the folder
// compiled into libcrypto, and such a file can load engine and provider libraries into the
// process. Neither place is ours to trust (the environment may be anyone's, and a folder compiled
// in by a build machine may be one an ordinary user can create on the customer's PC), and the
// program needs nothing a configuration could give. Every executable we build that uses OpenSSL
// calls this first, before anything else (Qt's TLS included) touches OpenSSL: once OpenSSL has
// been started this way, later start-up calls skip the configuration as well.

namespace quelmor {

// Idempotent. Throws std::runtime_error when OpenSSL cannot be started at all.
void startOpenSslWithoutConfiguration();

}  // namespace quelmor
