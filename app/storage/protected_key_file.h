#pragma once
// The secure key-value store kept in one file: the data-protected UTF-8 JSON object whose string
// members are the entries. Every call loads the whole file again. A missing file is an empty
// table. A file whose blob the data protection refuses as damaged, or that is not UTF-8, or holds
// no JSON object is moved aside (kept_aside.h, "<name>.unreadable-<time>") and the call fails, so
// the next start finds no entry while the old file can still be brought back. When the data
// protection is out of reach for now (DataProtectionUnavailable; KeyFileOfAnotherAccountError when
// the file is not under a key of this account), or the file exists but cannot be read, the call
// fails and the file stays. Only string members are kept; others are dropped (and
// gone after the next write).

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_protection.h"
#include "storage/key_file_text.h"
#include "storage/secure_key_store.h"

namespace quelmor::storage {

// The key file was unreadable and has been moved aside. what() is the error that made it
// unreadable ("JSON is not an object.", the protection layer's error, ...); keptAs() is where the
// file is now.
class CorruptKeyFileError : public std::runtime_error {
 public:
  CorruptKeyFileError(const std::string& reason, std::filesystem::path file,
                      std::filesystem::path keptAs)
      : std::runtime_error(reason), file_(std::move(file)), keptAs_(std::move(keptAs)) {}
  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& keptAs() const { return keptAs_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path keptAs_;
};

// The key file is not under a key of this Windows account (DataProtectionUnavailable with the
// cause notThisAccount): one made under another account or on another PC never opens here. Like
// every "not now" failure it leaves the file as it is; file() says which file it is.
class KeyFileOfAnotherAccountError : public platform::DataProtectionUnavailable {
 public:
  KeyFileOfAnotherAccountError(const std::string& reason, std::filesystem::path file)
      : platform::DataProtectionUnavailable(reason, Cause::notThisAccount),
        file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// The key file exists but could not be read (or, unreadable, could not be moved aside); it is
// left as it is.
class KeyFileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writing the key file kept failing.
class KeyFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProtectedKeyFile : public SecureKeyStore {
 public:
  // The file's fixed name in the application-support folder.
  static constexpr const char* kFileName = "protected_store.dat";
  // What an unreadable key file's kept name says (kept_aside.h).
  static constexpr const char* kUnreadableSuffix = "unreadable";

  using DebugSink = std::function<void(const std::string&)>;
  using Table = KeyFileEntries;  // in insertion order

  // debug receives the developer lines (the platform's debug output when empty); a failing file
  // write is tried writeAttempts times in all.
  ProtectedKeyFile(std::filesystem::path file, std::shared_ptr<platform::DataProtection> protection,
                   DebugSink debug = nullptr, int writeAttempts = 3);

  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& text) override;

  // The whole table as the file holds it now.
  Table load();
  const std::filesystem::path& file() const { return file_; }

 private:
  // Logs the line with the file's name, moves the file aside and throws
  // CorruptKeyFileError(reason); KeyFileReadError when it cannot be moved (it then stays).
  [[noreturn]] void putAsideAndFail(const std::string& logLine, const std::string& reason);

  std::filesystem::path file_;
  std::shared_ptr<platform::DataProtection> protection_;
  DebugSink debug_;
  int writeAttempts_;
};

}  // namespace quelmor::storage
