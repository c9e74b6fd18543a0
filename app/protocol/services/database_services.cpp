#include "protocol/services/database_services.h"

#include <iostream>
#include <span>
#include <thread>

#include "base/crypto_bytes.h"
#include "base/secure_buffer.h"
#include "platform/data_protection.h"
#include "platform/debug_output.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "protocol/model/boxes.h"
#include "storage/box_store.h"
#include "storage/kept_aside.h"
#include "storage/protected_key_file.h"

namespace quelmor {

namespace {

constexpr const char* kStoreKeyEntry = "key";
constexpr std::size_t kStoreKeySize = 32;
// What the kept name of a box file says whose store key is gone (kept_aside.h).
constexpr const char* kOrphanedSuffix = "orphaned";

bool holdsBytes(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) &&
         std::filesystem::file_size(file, error) > 0;
}

}  // namespace

struct DatabaseService::Impl {
  std::optional<std::filesystem::path> documentsFolder;
  std::filesystem::path storeFolder;  // the documents folder that opendb() found
  std::chrono::milliseconds lockWait{0};
  std::shared_ptr<storage::SecureKeyStore> keyStore;
  bool openedBox = false;
  std::function<void()> afterKeyRead;

  std::filesystem::path findDocumentsFolder() {
    if (documentsFolder) return *documentsFolder;
    try {
      return platform::platformDocumentsFolderProvider()->documentsFolder();
    } catch (const std::exception& e) {
      throw DatabaseError(e.what());
    }
  }

  storage::SecureKeyStore& keys() {
    if (!keyStore) keyStore = storage::platformSecureKeyStore();
    return *keyStore;
  }

  // A key file that this Windows account cannot open (NTE_BAD_KEY_STATE) fails every start alike:
  // the message says so, and how the help desk puts it aside. Nothing is
  // moved: the same code also follows a password reset while the PC was offline, after which the
  // file can open again.
  std::string keyFileOfAnotherAccount(const storage::KeyFileOfAnotherAccountError& e) const {
    const std::string keyName = platform::pathText(e.file().filename());
    const auto box = storage::Box::filesFor(storeFolder, Boxes::kUserBoxName).data;
    const std::string boxName = platform::pathText(box.filename());
    return "The protected key file " + platform::pathText(e.file()) +
           " cannot be opened under this Windows account (" + e.what() +
           "). A key file made under another Windows account or on another PC never opens here. "
           "Nothing was changed. To start again as not enrolled, the help desk renames " +
           keyName + " to " + keyName + ".other-account in " +
           platform::pathText(e.file().parent_path()) +
           "; the next start then keeps the record store " + boxName + " in " +
           platform::pathText(storeFolder) + " aside as " + boxName +
           ".orphaned-<time> and makes a new key. Putting both files back brings the enrolment "
           "back. (A key file of this account opens again once Windows has its keys back, as "
           "after a password reset while the PC was offline.)";
  }

  // Runs one key store call; its failures become errors that say what happened.
  template <typename Call>
  auto withKeyStore(Call call) {
    try {
      return call(keys());
    } catch (const storage::CorruptKeyFileError& e) {
      throw DatabaseError("The protected key file " + platform::pathText(e.file()) +
                          " could not be read (" + e.what() + ") and was moved aside to " +
                          platform::pathText(e.keptAs()) +
                          "; the next start makes a new store key and the token starts again as "
                          "not enrolled.");
    } catch (const storage::KeyFileOfAnotherAccountError& e) {
      throw DatabaseError(keyFileOfAnotherAccount(e));
    } catch (const platform::DataProtectionUnavailable& e) {
      throw DatabaseError(std::string("The store key cannot be unlocked now (") + e.what() +
                          "). Nothing was changed; the token starts as before once it is "
                          "available again.");
    } catch (const std::exception& e) {
      throw DatabaseError(std::string("The store key could not be read or written: ") + e.what());
    }
  }

  // The key entry's text, taken over into a wiped buffer as soon as it is read.
  std::optional<SecureBuffer> readKeyText() {
    auto text = withKeyStore([](storage::SecureKeyStore& s) { return s.read(kStoreKeyEntry); });
    if (!text) return std::nullopt;
    return SecureBuffer(std::move(*text));
  }

  // The store's lock file, taken before the key file is read and held until the box is open (the
  // box then keeps it). Two copies started together on a fresh profile would otherwise both read
  // "no key" and each write a key of its own, and the box saved under the first key would be cut
  // away under the second. While another copy holds it, this tries again for up to lockWait.
  std::unique_ptr<platform::ExclusiveFileLock> takeStoreLock(const std::filesystem::path& home) {
    const auto files = storage::Box::filesFor(home, Boxes::kUserBoxName);
    const auto giveUpAt = std::chrono::steady_clock::now() + lockWait;
    try {
      platform::createPrivateFolders(home);
      for (;;) {
        if (auto lock = platform::ExclusiveFileLock::tryAcquire(files.lock)) return lock;
        if (std::chrono::steady_clock::now() >= giveUpAt) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    } catch (const std::exception& e) {
      throw DatabaseError(std::string("The record store cannot be opened: ") + e.what());
    }
    throw DatabaseError("Another running copy of quelmor has the record store open: " +
                        storage::Box::lockedMessage(Boxes::kUserBoxName, files.lock));
  }

  // Before a new store key is made: a box file written under the old key could never be read
  // again, and opening it would cut it back to nothing. It is kept under another name instead,
  // so that the enrolment comes back if the old key does. Runs under the store lock, before the
  // new key is written: should this fail, the next start still finds no key and tries again.
  void keepBoxOfLostKey(const std::filesystem::path& home) {
    const auto files = storage::Box::filesFor(home, Boxes::kUserBoxName);
    if (!holdsBytes(files.data) && !holdsBytes(files.compaction)) return;
    try {
      for (const auto& file : {files.data, files.compaction}) {
        if (!holdsBytes(file)) continue;
        const auto keptAs = storage::keepAside(file, kOrphanedSuffix);
        platform::writeDebugLine(
            "The store key is gone; the box file written under it is kept as " +
            platform::pathText(keptAs));
      }
    } catch (const std::exception& e) {
      throw DatabaseError("The record store " + platform::pathText(files.data) +
                          " was written under a store key that is gone, and it could not be kept "
                          "aside before a new key is made: " +
                          e.what());
    }
  }

  // The store key. A missing key is made and written only by a caller that holds the store lock
  // (holdsLock): without it another copy may be making one at this moment, or, with the box open
  // in this process already, the box in use was written under the key that went missing.
  SecureBuffer storeKey(const std::filesystem::path& home, bool holdsLock) {
    std::optional<SecureBuffer> text = readKeyText();
    if (afterKeyRead) afterKeyRead();
    if (!text) {
      if (!holdsLock) {
        throw DatabaseError(
            "The store key is missing from the protected key file while the record store is open; "
            "no new key is made.");
      }
      keepBoxOfLostKey(home);
      SecureBuffer fresh(randomBytes(kStoreKeySize));
      SecureBuffer encoded(base64UrlEncode(fresh.bytes(), fresh.size()));
      withKeyStore([&](storage::SecureKeyStore& s) {
        encoded.withStringCopy([&](const std::string& copy) { s.write(kStoreKeyEntry, copy); });
        return 0;
      });
      text = readKeyText();
      if (!text) throw DatabaseError("The store key is missing right after it was written.");
    }
    auto key = base64UrlDecode(text->view());
    if (!key) throw DatabaseError("The store key in the secure key store is not base64url text.");
    return SecureBuffer(std::move(*key));
  }
};

DatabaseService::DatabaseService() : impl_(std::make_unique<Impl>()) {
  impl_->lockWait = kProgramLockWait;
}

void DatabaseService::setLockWait(std::chrono::milliseconds wait) { impl_->lockWait = wait; }

void DatabaseService::setAfterKeyReadForTests(std::function<void()> hook) {
  impl_->afterKeyRead = std::move(hook);
}

DatabaseService::DatabaseService(std::filesystem::path documentsFolder,
                                 std::shared_ptr<storage::SecureKeyStore> keyStore)
    : impl_(std::make_unique<Impl>()) {
  impl_->documentsFolder = std::move(documentsFolder);
  impl_->keyStore = std::move(keyStore);
}

DatabaseService::~DatabaseService() {
  try {
    close();
  } catch (...) {
    // Closing on destruction is best effort; the lock ends with the process in any case.
  }
}

void DatabaseService::opendb() {
  const std::filesystem::path home = impl_->storeFolder = impl_->findDocumentsFolder();
  auto& store = storage::BoxStore::instance();
  // The lock comes first and is held from before the key file is read until the box is open; a
  // box that this process has open already holds it.
  const bool alreadyOpen = store.isBoxOpen(Boxes::kUserBoxName);
  std::unique_ptr<platform::ExclusiveFileLock> lock;
  if (!alreadyOpen) lock = impl_->takeStoreLock(home);
  SecureBuffer key = impl_->storeKey(home, lock != nullptr);

  store.registerAdapter(std::make_shared<UserAdapter>());
  store.registerAdapter(std::make_shared<AppStateAdapter>());

  std::optional<storage::BoxCipher> cipher;
  try {
    cipher.emplace(std::span(key.bytes(), key.size()));  // the cipher keeps its own wiped copy
  } catch (const std::invalid_argument& e) {
    throw DatabaseError(e.what());
  }

  storage::Box* box = nullptr;
  try {
    box = &store.openBox(Boxes::kUserBoxName, home, *cipher, std::move(lock));
  } catch (const storage::BoxLockedError& e) {
    throw DatabaseError(std::string("Another running copy of quelmor has the record store open: ") +
                        e.what());
  } catch (const storage::FormatError& e) {
    auto files = storage::Box::filesFor(home, Boxes::kUserBoxName);
    throw DatabaseError("The record store " + platform::pathText(files.data) +
                        " cannot be read: " + e.what());
  } catch (const std::exception& e) {
    throw DatabaseError(std::string("The record store cannot be opened: ") + e.what());
  }
  impl_->openedBox = impl_->openedBox || !alreadyOpen;

  if (box->length() == 0) {
    try {
      box->add(toStoreValue(User::seed()));
    } catch (const std::exception& e) {
      throw DatabaseError(std::string("The first record could not be saved: ") + e.what());
    }
  }
}

User& DatabaseService::getData() {
  try {
    auto* user = std::get_if<storage::CustomObject>(&Boxes::getUser().first());
    if (User* record = user ? user->as<User>() : nullptr) return *record;
  } catch (const std::exception& e) {
    throw DatabaseError(std::string("The record store has no record: ") + e.what());
  }
  throw DatabaseError("The first value of the record store is not a User.");
}

User& DatabaseService::updateData(const User& source) {
  User& stored = getData();
  User previous = stored;
  User values = source;  // source may be the stored record itself
  stored.activationCode = values.activationCode;
  stored.appState = values.appState;
  stored.brand = values.brand;
  stored.model = values.model;
  stored.serialNumber = values.serialNumber;
  storage::Box& box = Boxes::getUser();
  try {
    storage::BoxKey key = box.keys().front();
    box.put(key, *box.get(key));  // the same object, written again as a new frame
  } catch (const std::exception& e) {
    stored = previous;
    throw DatabaseError(std::string("The record could not be saved: ") + e.what());
  }
  return getData();
}

void DatabaseService::close() {
  if (!impl_->openedBox) return;
  impl_->openedBox = false;
  storage::BoxStore::instance().closeBox(Boxes::kUserBoxName);
}

}  // namespace quelmor
