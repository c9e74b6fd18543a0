#pragma once
// The per-user master key behind the Linux data protection: kept in the desktop's Secret Service
// when one is reachable, else in a file that only the user can read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quelmor::platform {

using MasterKey = std::array<std::uint8_t, 32>;

class MasterKeySource {
 public:
  virtual ~MasterKeySource() = default;
  // The key, made on first use. Throws DataProtectionUnavailable when it can be neither found
  // nor made: a key source that is down for one start must never look like a damaged blob.
  virtual MasterKey masterKey() = 0;
};

// The key in one file of 32 bytes, mode 0600, in a folder of mode 0700.
class MasterKeyFile : public MasterKeySource {
 public:
  explicit MasterKeyFile(std::filesystem::path file) : file_(std::move(file)) {}
  MasterKey masterKey() override;

  bool exists() const;
  std::optional<MasterKey> load() const;
  // Creates the file with a new random key unless another process made it first; returns the
  // key that the file holds afterwards.
  MasterKey create() const;
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
};

// The desktop's Secret Service (reached through libsecret).
class Keyring {
 public:
  virtual ~Keyring() = default;
  // False when no session bus is known, so no call is even tried.
  virtual bool reachable() = 0;
  // The stored text; nothing when none is stored. Throws KeyringUnavailable when the service
  // cannot be asked.
  virtual std::optional<std::string> lookup() = 0;
  // True when the service stored the text.
  virtual bool store(const std::string& text) = 0;
};

class KeyringUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::unique_ptr<Keyring> secretServiceKeyring();

// The key in the keyring when it is reachable, else in the file. Once the key went into the
// keyring, a marker file beside the key file remembers that: when the keyring is unreachable
// later, this fails instead of making a new key that could not open what the old one protected.
class KeyringOrFileMasterKey : public MasterKeySource {
 public:
  KeyringOrFileMasterKey(std::unique_ptr<Keyring> keyring, std::filesystem::path folder);
  MasterKey masterKey() override;

 private:
  MasterKey resolve();

  std::unique_ptr<Keyring> keyring_;
  MasterKeyFile file_;
  std::filesystem::path marker_;
  std::optional<MasterKey> cached_;

 public:
  ~KeyringOrFileMasterKey() override;
};

}  // namespace quelmor::platform
