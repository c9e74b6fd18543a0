#include "platform/linux/master_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/utils/crypto_bytes.h"
#include "platform/data_protection.h"
#include "platform/file_io.h"

namespace quelmor::platform {

namespace {

[[noreturn]] void failWith(const std::string& message) { throw DataProtectionError(message, 0); }

void makePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) failWith("cannot create " + folder.string() + ": " + error.message());
  ::chmod(folder.c_str(), 0700);
}

MasterKey toMasterKey(const Bytes& bytes) {
  MasterKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

}  // namespace

bool MasterKeyFile::exists() const {
  std::error_code error;
  return std::filesystem::exists(file_, error);
}

std::optional<MasterKey> MasterKeyFile::load() const {
  if (!exists()) return std::nullopt;
  std::string bytes;
  try {
    bytes = readWholeFile(file_);
  } catch (const FileError& e) {
    failWith(std::string("cannot read the master key: ") + e.what());
  }
  if (bytes.size() != 32) failWith("the master key file " + file_.string() + " is damaged");
  return toMasterKey(toBytes(bytes));
}

MasterKey MasterKeyFile::create() const {
  makePrivateFolder(file_.parent_path());
  Bytes key = randomBytes(32);
  // Written under a temporary name and then linked to the real one, so the key file appears
  // whole or not at all, and a second process that raced us keeps the first key.
  std::filesystem::path temporary = file_;
  temporary += ".new-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) failWith("cannot create " + temporary.string() + ": " + std::strerror(errno));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                 ::fsync(fd) == 0;
  ::close(fd);
  int linked = written ? ::link(temporary.c_str(), file_.c_str()) : -1;
  int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) failWith("cannot write " + temporary.string());
  if (linked != 0 && linkError != EEXIST) {
    failWith("cannot create " + file_.string() + ": " + std::strerror(linkError));
  }
  return *load();
}

MasterKey MasterKeyFile::masterKey() {
  if (auto key = load()) return *key;
  return create();
}

KeyringOrFileMasterKey::KeyringOrFileMasterKey(std::unique_ptr<Keyring> keyring,
                                               std::filesystem::path folder)
    : keyring_(std::move(keyring)),
      file_(folder / "master-key"),
      marker_(folder / "master-key-in-keyring") {}

MasterKey KeyringOrFileMasterKey::masterKey() {
  if (!cached_) cached_ = resolve();
  return *cached_;
}

MasterKey KeyringOrFileMasterKey::resolve() {
  // A key file that exists was the one in use: keep using it.
  if (auto key = file_.load()) return *key;

  if (keyring_ && keyring_->reachable()) {
    try {
      if (auto text = keyring_->lookup()) {
        auto bytes = base64Decode(*text);
        if (!bytes || bytes->size() != 32) failWith("the master key in the keyring is damaged");
        return toMasterKey(*bytes);
      }
      Bytes key = randomBytes(32);
      if (keyring_->store(base64Encode(key))) {
        makePrivateFolder(marker_.parent_path());
        writeWholeFile(marker_, "");
        return toMasterKey(key);
      }
    } catch (const KeyringUnavailable&) {
      // No Secret Service after all: fall through to the file.
    }
  }

  std::error_code error;
  if (std::filesystem::exists(marker_, error)) {
    failWith("the master key is kept in the desktop keyring (Secret Service), which cannot be "
             "reached now");
  }
  return file_.create();
}

}  // namespace quelmor::platform
