#pragma once
// The secure key-value store of the current user: named text entries that only this user can
// read. The record store keeps its key there under the name "key".

#include <memory>
#include <optional>
#include <string>

namespace quelmor::storage {

class SecureKeyStore {
 public:
  virtual ~SecureKeyStore() = default;
  // The entry's text, or nothing when it is absent.
  virtual std::optional<std::string> read(const std::string& name) = 0;
  // Sets the entry; returns once it is stored.
  virtual void write(const std::string& name, const std::string& text) = 0;
};

// The current user's key store: the protected key file (storage/protected_key_file.h) in the
// platform's application-support folder, under the platform's data protection. The folder is
// found (and created) at first use.
std::unique_ptr<SecureKeyStore> platformSecureKeyStore();

}  // namespace quelmor::storage
