#include "platform/linux/master_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/crypto_bytes.h"
#include "base/secure_buffer.h"
#include "platform/data_protection.h"
#include "platform/file_io.h"

namespace quelmor::platform {

namespace {

// Every failure of the key source says "not available now", never "the blob is bad": the caller
// must keep what it could not unprotect.
[[noreturn]] void failWith(const std::string& message) {
  throw DataProtectionUnavailable("The master key is not available: " + message);
}

void makePrivateFolder(const std::filesystem::path& folder) {
  try {
    createPrivateFolders(folder);
    restrictToOwner(folder);
  } catch (const FileError& e) {
    failWith(e.what());
  }
}

MasterKey toMasterKey(const SecureBuffer& bytes) {
  MasterKey key{};
  std::copy(bytes.bytes(), bytes.bytes() + key.size(), key.begin());
  return key;
}

// True when the marker exists; a marker whose presence cannot be told is a failure, since
// guessing "absent" could make a new key.
bool markerExists(const std::filesystem::path& marker) {
  std::error_code error;
  auto status = std::filesystem::symlink_status(marker, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    failWith("cannot check " + marker.string() + ": " + error.message());
  }
  return std::filesystem::exists(status);
}

}  // namespace

bool MasterKeyFile::exists() const {
  std::error_code error;
  return std::filesystem::exists(file_, error);
}

std::optional<MasterKey> MasterKeyFile::load() const {
  // The caller's key is filled in place (every return returns this one object): no copy of it is
  // left in a frame of this function.
  std::optional<MasterKey> key;
  if (!exists()) return key;
  // One read of the key's 32 bytes straight into a wiped buffer: no stack buffer of a general
  // reader (readWholeFile's) keeps a copy.
  SecureBuffer bytes;
  std::uint64_t size = 0;
  try {
    File file = File::open(file_, File::Mode::read);
    bytes.resize(MasterKey().size() + 1);  // one byte more: a longer file is told apart
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    size = bytes.size() == MasterKey().size() ? bytes.size() : file.size();
  } catch (const FileError& e) {
    failWith(std::string("cannot read the master key file: ") + e.what());
  }
  if (bytes.size() != MasterKey().size()) {
    failWith("the master key file " + file_.string() + " holds " + std::to_string(size) +
             " bytes instead of 32");
  }
  key.emplace();
  std::copy(bytes.bytes(), bytes.bytes() + key->size(), key->begin());
  return key;
}

MasterKey MasterKeyFile::create() const {
  makePrivateFolder(file_.parent_path());
  SecureBuffer key(randomBytes(32));
  // Written under a temporary name and then linked to the real one, so the key file appears
  // whole or not at all, and a second process that raced us keeps the first key.
  std::filesystem::path temporary = file_;
  temporary += ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // a leftover of a crashed run with our process id
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) failWith("cannot create " + temporary.string() + ": " + std::strerror(errno));
  bool written =
      ::write(fd, key.bytes(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  key.clear();
  int linked = written ? ::link(temporary.c_str(), file_.c_str()) : -1;
  int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) failWith("cannot write " + temporary.string());
  if (linked != 0 && linkError != EEXIST) {
    failWith("cannot create " + file_.string() + ": " + std::strerror(linkError));
  }
  flushFolder(file_.parent_path());
  auto stored = load();
  if (!stored)
    failWith("the master key file " + file_.string() + " vanished right after it was made");
  return *stored;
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

KeyringOrFileMasterKey::~KeyringOrFileMasterKey() {
  if (cached_) wipe(*cached_);
}

MasterKey KeyringOrFileMasterKey::resolve() {
  // A key file that exists was the one in use: keep using it. One that cannot be read fails.
  if (auto key = file_.load()) return *key;

  // Once the key went into the keyring, only the keyring may answer: a new key would make every
  // blob protected with the old one unreadable, and they would be deleted as damaged.
  bool inKeyring = markerExists(marker_);
  if (keyring_ && keyring_->reachable()) {
    std::optional<SecureBuffer> text;
    try {
      if (auto found = keyring_->lookup()) text = SecureBuffer(std::move(*found));
    } catch (const KeyringUnavailable& e) {
      if (inKeyring) {
        failWith(std::string("it is kept in the desktop keyring (Secret Service), which cannot be "
                             "asked now: ") +
                 e.what());
      }
      return file_.create();  // no Secret Service after all: the file is the key's home
    }
    if (text) {
      auto decoded = base64Decode(text->view());
      SecureBuffer bytes(decoded ? std::move(*decoded) : Bytes{});
      if (!decoded || bytes.size() != 32) failWith("its entry in the desktop keyring is damaged");
      return toMasterKey(bytes);
    }
    if (inKeyring) {
      failWith(
          "it is kept in the desktop keyring (Secret Service), which has no entry for it "
          "now (another keyring, or the entry was removed); no new key is made");
    }
    SecureBuffer key(randomBytes(32));
    SecureBuffer encoded(base64Encode(key.bytes(), key.size()));
    bool stored =
        encoded.withStringCopy([&](const std::string& copy) { return keyring_->store(copy); });
    if (stored) {
      makePrivateFolder(marker_.parent_path());
      try {
        writeWholeFile(marker_, "");
      } catch (const FileError& e) {
        failWith(std::string("cannot record that it lives in the keyring: ") + e.what());
      }
      return toMasterKey(key);
    }
  }

  if (inKeyring) {
    failWith(
        "it is kept in the desktop keyring (Secret Service), which cannot be reached now "
        "(no session bus)");
  }
  return file_.create();
}

}  // namespace quelmor::platform
