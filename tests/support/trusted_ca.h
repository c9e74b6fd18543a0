#pragma once
// A CA trusted by this test process alone. The process runs in a mount namespace of its own (see
// trust_namespace_entry.cpp); while a TrustedCa lives, a copy of the system's certificate folder
// with its CA added is mounted over /etc/ssl/certs there. Qt's default trust and OpenSSL's default
// paths read that folder, so the plain client and the installer's signature check trust the CA,
// while the machine's trust store and every other process see nothing of it: suites that need a
// trusted bank run as any user, and two checkouts can test at once.

#include <filesystem>
#include <list>
#include <string>

namespace quelmor::test {

// Puts this process into a mount namespace whose mounts do not propagate back; a user who is not
// root also gets a user namespace mapping them to themselves. Must run before any thread starts
// (a user namespace needs a single-threaded process, and a thread keeps the mount namespace it
// started in). Returns false with the reason on standard error when the kernel refuses.
bool enterPrivateTrustNamespace();

class TrustedCa {
 public:
  // Trusts DATA_DIR/ca.pem (a development bank's data folder, or any folder holding a ca.pem).
  // Throws std::runtime_error when the process is not in its private namespace or the mount fails.
  explicit TrustedCa(const std::filesystem::path& dataDir);
  ~TrustedCa();
  TrustedCa(const TrustedCa&) = delete;
  TrustedCa& operator=(const TrustedCa&) = delete;

 private:
  std::list<std::string>::iterator entry_;  // this CA in the list of those trusted now
};

}  // namespace quelmor::test
