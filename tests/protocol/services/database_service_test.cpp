// DatabaseService: first and second start, updates, a lost store key, and start-up failures that
// say what happened without losing the stored record.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "base/crypto_bytes.h"
#include "platform/file_lock.h"
#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"
#include "platform/unprotect_failure.h"
#include "protocol/model/boxes.h"
#include "protocol/services/database_services.h"
#include "storage/box.h"
#include "storage/protected_key_file.h"
#include "storage_test_support.h"
#include "vectors.h"

namespace quelmor {
namespace {

const User kActivated{"0123456789", "9876543210", AppState::inActive, "Windows 11 Pro", "PC-01"};

// The files of `folder` whose names begin with `prefix`, in name order.
std::vector<std::filesystem::path> keptFiles(const std::filesystem::path& folder,
                                             const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

class DatabaseServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<storage::ProtectedKeyFile> keyFile() {
    return std::make_shared<storage::ProtectedKeyFile>(
        appSupport / storage::ProtectedKeyFile::kFileName,
        std::make_shared<platform::AesGcmDataProtection>(
            std::make_shared<platform::MasterKeyFile>(appSupport / "protection" / "master-key")),
        [this](const std::string& line) { debug.push_back(line); });
  }
  std::unique_ptr<DatabaseService> service(
      std::shared_ptr<storage::SecureKeyStore> keys = nullptr) {
    return std::make_unique<DatabaseService>(documents, keys ? keys : keyFile());
  }

  test::TempFolder folder;
  std::filesystem::path documents = folder / "Documents";
  std::filesystem::path appSupport = folder / "support";
  storage::Box::Files files = storage::Box::filesFor(documents, "User");
  std::vector<std::string> debug;
};

TEST_F(DatabaseServiceTest, FirstStartMakesKeyFileAndSeed) {
  auto db = service();
  db->opendb();
  auto key = keyFile()->read("key");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 44u);
  EXPECT_EQ(key->back(), '=');
  EXPECT_EQ(key->find_first_of("+/"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(files.data));
  EXPECT_EQ(std::filesystem::file_size(files.data), 61u);  // the seed's frame
  EXPECT_EQ(db->getData(), User::seed());
  EXPECT_EQ(Boxes::getUser().keys(), (std::vector<storage::BoxKey>{std::uint32_t{0}}));
}

TEST_F(DatabaseServiceTest, SecondStartReadsTheSameKeyAndRecord) {
  auto keys = std::make_shared<test::MemoryKeyStore>();
  {
    auto db = service(keys);
    db->opendb();
    db->updateData(kActivated);
  }
  EXPECT_EQ(keys->writes, 1);
  std::string key = keys->entries["key"];
  auto db = service(keys);
  db->opendb();
  EXPECT_EQ(keys->writes, 1);
  EXPECT_EQ(keys->entries["key"], key);
  EXPECT_EQ(db->getData(), kActivated);
}

TEST_F(DatabaseServiceTest, UpdateIsSeenAtOnceAndAbsentValuesPersist) {
  auto db = service();
  db->opendb();
  User& stored = db->getData();
  User update = stored;
  update.brand = std::nullopt;
  update.appState = AppState::active;
  update.serialNumber = "0123456789";
  User& returned = db->updateData(update);
  EXPECT_EQ(&returned, &stored);  // the stored record itself
  EXPECT_EQ(db->getData(), update);
  // Saving the stored record itself rewrites it unchanged.
  auto sizeBefore = std::filesystem::file_size(files.data);
  db->updateData(db->getData());
  EXPECT_GT(std::filesystem::file_size(files.data), sizeBefore);
  db->close();

  auto again = service();
  again->opendb();
  EXPECT_EQ(again->getData(), update);
  EXPECT_FALSE(again->getData().brand.has_value());
}

TEST_F(DatabaseServiceTest, LostStoreKeyStartsAgainFromASeedAndKeepsTheOldBox) {
  {
    auto db = service();
    db->opendb();
    db->updateData(User{"1", "2", AppState::active, "3", "4"});
  }
  const std::string oldBox = test::fileBytes(files.data);
  std::filesystem::remove(appSupport / storage::ProtectedKeyFile::kFileName);
  // The box written under the lost key is kept under another name before the new key is made
  // (opening it under the new key would cut it back to nothing); the developer log says where.
  testing::internal::CaptureStderr();
  auto db = service();
  db->opendb();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("The store key is gone; the box file written under it is kept as ", 0), 0u)
      << log;
  EXPECT_EQ(log.find("Recovering corrupted box."), std::string::npos) << log;
  EXPECT_EQ(db->getData(), User::seed());
  EXPECT_EQ(std::filesystem::file_size(files.data), 61u);
  const auto kept = keptFiles(documents, files.data.filename().string() + ".orphaned-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::fileBytes(kept[0]), oldBox);
  EXPECT_NE(log.find(kept[0].filename().string()), std::string::npos) << log;
}

// A box file that the store key does not open from its first frame on (here the vectors' box of
// two frames, 186 bytes, written under another key) is not cut to nothing: it is kept aside as
// the key file's refusal keeps its file, and the store starts empty.
TEST_F(DatabaseServiceTest, BoxOfAnotherKeyIsKeptAsideAndTheStoreStartsEmpty) {
  service()->opendb();  // first start: the key file and the seed
  const std::string foreign = test::readVectorFile("box/other_key.bin");
  ASSERT_EQ(foreign.size(), 186u);
  test::writeBytes(files.data, foreign);
  testing::internal::CaptureStderr();
  auto db = service();
  db->opendb();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(db->getData(), User::seed());
  EXPECT_EQ(std::filesystem::file_size(files.data), 61u);  // the new seed's frame only
  const auto kept = keptFiles(documents, files.data.filename().string() + ".unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::fileBytes(kept[0]), foreign);
  EXPECT_EQ(log.find("Dropped 186 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find(kept[0].filename().string()), std::string::npos) << log;
  EXPECT_TRUE(keptFiles(documents, files.data.filename().string() + ".orphaned-").empty());
}

// Damage after good frames is still cut off at the last good frame.
TEST_F(DatabaseServiceTest, DamageAfterGoodFramesIsStillCutOff) {
  {
    auto db = service();
    db->opendb();
    db->updateData(kActivated);
  }
  const std::string good = test::fileBytes(files.data);
  test::writeBytes(files.data, good + "stray");
  testing::internal::CaptureStderr();
  auto db = service();
  db->opendb();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(db->getData(), kActivated);
  EXPECT_EQ(test::fileBytes(files.data), good);
  EXPECT_NE(log.find("Recovering corrupted box."), std::string::npos) << log;
  EXPECT_TRUE(keptFiles(documents, files.data.filename().string() + ".").empty());
}

TEST_F(DatabaseServiceTest, SecondCopyFailsClearlyAndTouchesNothing) {
  {
    auto db = service();
    db->opendb();
    db->updateData(kActivated);
  }
  std::string before = test::fileBytes(files.data);
  auto otherCopy = platform::ExclusiveFileLock::tryAcquire(files.lock);
  ASSERT_NE(otherCopy, nullptr);
  auto db = service();
  try {
    db->opendb();
    FAIL() << "opendb should fail";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Another running copy of quelmor"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(db->getData(), DatabaseError);
  EXPECT_EQ(test::fileBytes(files.data), before);
  otherCopy.reset();
  db->opendb();
  EXPECT_EQ(db->getData(), kActivated);
}

// The update's installer starts the new version while the version that ran it is still closing:
// the program's service waits a while for the store instead of failing at once.
TEST_F(DatabaseServiceTest, OpensOnceTheOtherCopyLetsGoWithinTheLockWait) {
  {
    auto db = service();
    db->opendb();
    db->updateData(kActivated);
  }
  EXPECT_EQ(DatabaseService::kProgramLockWait, std::chrono::milliseconds(5000));
  auto closingCopy = platform::ExclusiveFileLock::tryAcquire(files.lock);
  ASSERT_NE(closingCopy, nullptr);
  std::thread closing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    closingCopy.reset();
  });
  auto db = service();
  db->setLockWait(DatabaseService::kProgramLockWait);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(db->opendb());
  closing.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(db->getData(), kActivated);
}

TEST_F(DatabaseServiceTest, AnotherCopyThatKeepsTheStoreFailsAfterTheLockWait) {
  service()->opendb();  // makes the folder; the service closes the store as it goes
  auto otherCopy = platform::ExclusiveFileLock::tryAcquire(files.lock);
  ASSERT_NE(otherCopy, nullptr);
  auto db = service();
  db->setLockWait(std::chrono::milliseconds(400));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(db->opendb(), DatabaseError);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(400));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

TEST_F(DatabaseServiceTest, CorruptKeyFileFailsClearlyAndMovesOnlyTheKeyFileAside) {
  {
    auto db = service();
    db->opendb();
    db->updateData(kActivated);
  }
  std::string before = test::fileBytes(files.data);
  auto keyPath = appSupport / storage::ProtectedKeyFile::kFileName;
  test::writeBytes(keyPath, "copied from another PC");
  auto db = service();
  try {
    db->opendb();
    FAIL() << "opendb should fail";
  } catch (const DatabaseError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("protected key file"), std::string::npos) << message;
    EXPECT_NE(message.find("was moved aside to "), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(keyPath));
  const auto kept =
      keptFiles(appSupport, std::string(storage::ProtectedKeyFile::kFileName) + ".unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::fileBytes(kept[0]), "copied from another PC");
  EXPECT_EQ(test::fileBytes(files.data), before);  // the failed start left the box file alone
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].rfind("Failed to decrypt data: ", 0), 0u);
  EXPECT_NE(debug[0].find("(not deleted: moved aside to " + kept[0].string() + ")"),
            std::string::npos)
      << debug[0];
}

// A data protection that fails to unprotect with a Windows last-error code, as CryptUnprotectData
// does, and otherwise protects like the Linux side.
class CodedFailureProtection : public platform::DataProtection {
 public:
  explicit CodedFailureProtection(std::shared_ptr<platform::DataProtection> inner)
      : inner_(std::move(inner)) {}
  std::string protect(std::string_view plaintext) override { return inner_->protect(plaintext); }
  std::string unprotect(std::string_view blob) override {
    if (failWith) platform::throwUnprotectFailure(*failWith, "Failure on CryptUnprotectData()");
    return inner_->unprotect(blob);
  }
  std::optional<std::uint32_t> failWith;

 private:
  std::shared_ptr<platform::DataProtection> inner_;
};

// By the failure's code: "not now" keeps the key file and the box byte for byte and fails the
// start with a message that says so; "damaged" keeps the key file under a new name, and the next
// start keeps the old box too, so that putting both back brings the enrolment back.
TEST_F(DatabaseServiceTest, UnprotectFailuresNeverLoseTheEnrolment) {
  const struct {
    const char* what;
    std::uint32_t code;
    bool notNow;
    bool otherAccount;  // the message says the file may be of another account or PC
  } cases[] = {
      {"NTE_BAD_KEY_STATE", 0x8009000B, true, true},
      {"RPC_S_SERVER_UNAVAILABLE", 1722, true, false},
      {"ERROR_NOT_ENOUGH_MEMORY", 8, true, false},
      {"NTE_BAD_KEYSET", 0x80090016, true, false},
      {"an unknown code", 0x12345678, true, false},
      {"ERROR_INVALID_DATA", 13, false, false},
      {"NTE_BAD_DATA", 0x80090005, false, false},
  };
  const auto keyPath = appSupport / storage::ProtectedKeyFile::kFileName;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(documents);
    std::filesystem::remove_all(appSupport);
    debug.clear();
    auto protection =
        std::make_shared<CodedFailureProtection>(std::make_shared<platform::AesGcmDataProtection>(
            std::make_shared<platform::MasterKeyFile>(appSupport / "protection" / "master-key")));
    auto keys = [&] {
      return std::make_shared<storage::ProtectedKeyFile>(
          keyPath, protection, [this](const std::string& line) { debug.push_back(line); });
    };
    {
      auto db = service(keys());
      db->opendb();
      db->updateData(kActivated);
    }
    const std::string keyFileBefore = test::fileBytes(keyPath);
    const std::string boxBefore = test::fileBytes(files.data);

    protection->failWith = c.code;
    std::string message;
    try {
      auto db = service(keys());
      db->opendb();
      ADD_FAILURE() << "opendb should fail";
    } catch (const DatabaseError& e) {
      message = e.what();
    }
    protection->failWith.reset();
    EXPECT_EQ(test::fileBytes(files.data), boxBefore);
    const auto keptKeys =
        keptFiles(appSupport, std::string(storage::ProtectedKeyFile::kFileName) + ".unreadable-");
    if (c.notNow) {
      EXPECT_NE(message.find("Nothing was changed"), std::string::npos) << message;
      EXPECT_EQ(test::fileBytes(keyPath), keyFileBefore);
      EXPECT_TRUE(keptKeys.empty());
      if (c.otherAccount) {
        // NTE_BAD_KEY_STATE: waiting does not help a file of another account or PC; the message
        // says so and names the files the help desk puts aside.
        EXPECT_EQ(message.find("once it is available again"), std::string::npos) << message;
        EXPECT_NE(message.find(platform::pathText(keyPath)), std::string::npos) << message;
        EXPECT_NE(message.find("A key file made under another Windows account or on another PC "
                               "never opens here"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("renames protected_store.dat to "
                               "protected_store.dat.other-account"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("user.box"), std::string::npos) << message;
        // Doing what the message says: the next start keeps the old box aside and starts as not
        // enrolled; putting both files back brings the enrolment back.
        const auto putAside = appSupport / "protected_store.dat.other-account";
        std::filesystem::rename(keyPath, putAside);
        testing::internal::CaptureStderr();
        {
          auto db = service(keys());
          db->opendb();
          EXPECT_EQ(db->getData(), User::seed());
        }
        testing::internal::GetCapturedStderr();
        const auto keptBoxes = keptFiles(documents, files.data.filename().string() + ".orphaned-");
        ASSERT_EQ(keptBoxes.size(), 1u);
        EXPECT_EQ(test::fileBytes(keptBoxes[0]), boxBefore);
        std::filesystem::rename(putAside, keyPath);
        std::filesystem::rename(keptBoxes[0], files.data);
      } else {
        EXPECT_NE(message.find("cannot be unlocked now"), std::string::npos) << message;
        EXPECT_NE(message.find("once it is available again"), std::string::npos) << message;
        EXPECT_EQ(message.find("another Windows account"), std::string::npos) << message;
      }
      // Once the protection answers again, the enrolment is there as before.
      auto db = service(keys());
      db->opendb();
      EXPECT_EQ(db->getData(), kActivated);
      continue;
    }
    EXPECT_NE(message.find("was moved aside to "), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(keyPath));
    ASSERT_EQ(keptKeys.size(), 1u);
    EXPECT_EQ(test::fileBytes(keptKeys[0]), keyFileBefore);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].rfind("Failed to decrypt data: Failure on CryptUnprotectData() Delete "
                             "corrupt file: ",
                             0),
              0u)
        << debug[0];

    // The next start makes a new key and a new seed, keeping the old box aside.
    testing::internal::CaptureStderr();
    {
      auto db = service(keys());
      db->opendb();
      EXPECT_EQ(db->getData(), User::seed());
    }
    testing::internal::GetCapturedStderr();
    const auto keptBoxes = keptFiles(documents, files.data.filename().string() + ".orphaned-");
    ASSERT_EQ(keptBoxes.size(), 1u);
    EXPECT_EQ(test::fileBytes(keptBoxes[0]), boxBefore);

    // A later fix puts both back: the enrolment returns.
    std::filesystem::rename(keptKeys[0], keyPath);
    std::filesystem::rename(keptBoxes[0], files.data);
    auto db = service(keys());
    db->opendb();
    EXPECT_EQ(db->getData(), kActivated);
  }
}

// The desktop keyring as the tests switch it on and off between starts.
struct KeyringState {
  bool reachable = true;
  bool failsLookup = false;
  std::optional<std::string> stored;
  int stores = 0;
};

class SwitchableKeyring : public platform::Keyring {
 public:
  explicit SwitchableKeyring(std::shared_ptr<KeyringState> state) : state_(std::move(state)) {}
  bool reachable() override { return state_->reachable; }
  std::optional<std::string> lookup() override {
    if (state_->failsLookup) throw platform::KeyringUnavailable("The name is not activatable");
    return state_->stored;
  }
  bool store(const std::string& text) override {
    ++state_->stores;
    state_->stored = text;
    return true;
  }

 private:
  std::shared_ptr<KeyringState> state_;
};

// A master key source that is down for one start must fail that start and touch no file; once it
// is back, the enrolment is there as before.
TEST_F(DatabaseServiceTest, MasterKeyUnavailableForOneStartKeepsTheEnrolment) {
  auto masterKeyFile = appSupport / "protection" / "master-key";
  struct Case {
    const char* name;
    bool keyInKeyring;  // else in the master-key file
    std::function<void(KeyringState&)> breakIt, mendIt;
    const char* reason;  // a part of the start-up failure's message
  } cases[] = {
      {"no session bus", true, [](KeyringState& k) { k.reachable = false; },
       [](KeyringState& k) { k.reachable = true; }, "cannot be reached"},
      {"Secret Service not running", true, [](KeyringState& k) { k.failsLookup = true; },
       [](KeyringState& k) { k.failsLookup = false; }, "cannot be asked"},
      {"keyring without the entry", true, [](KeyringState& k) { k.stored.reset(); }, nullptr,
       "has no entry"},
      {"master-key file unreadable", false,
       [&](KeyringState&) {
         std::filesystem::rename(masterKeyFile, folder / "saved-key");
         std::filesystem::create_directory(masterKeyFile);
       },
       [&](KeyringState&) {
         std::filesystem::remove(masterKeyFile);
         std::filesystem::rename(folder / "saved-key", masterKeyFile);
       },
       "cannot read the master key file"},
      {"master-key file of the wrong size", false,
       [&](KeyringState&) {
         std::filesystem::copy_file(masterKeyFile, folder / "saved-key");
         std::filesystem::resize_file(masterKeyFile, 16);
       },
       [&](KeyringState&) {
         std::filesystem::copy_file(folder / "saved-key", masterKeyFile,
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::remove(folder / "saved-key");
       },
       "instead of 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(documents);
    std::filesystem::remove_all(appSupport);
    debug.clear();
    auto keyring = std::make_shared<KeyringState>();
    keyring->reachable = c.keyInKeyring;
    auto keyFileWithKeyring = [&] {
      return std::make_shared<storage::ProtectedKeyFile>(
          appSupport / storage::ProtectedKeyFile::kFileName,
          std::make_shared<platform::AesGcmDataProtection>(
              std::make_shared<platform::KeyringOrFileMasterKey>(
                  std::make_unique<SwitchableKeyring>(keyring), appSupport / "protection")),
          [this](const std::string& line) { debug.push_back(line); });
    };
    {
      auto db = service(keyFileWithKeyring());
      db->opendb();
      db->updateData(kActivated);
    }
    ASSERT_EQ(std::filesystem::exists(masterKeyFile), !c.keyInKeyring);
    auto keyPath = appSupport / storage::ProtectedKeyFile::kFileName;
    std::string keyFileBefore = test::fileBytes(keyPath);
    std::string boxBefore = test::fileBytes(files.data);
    std::optional<std::string> keyringEntry = keyring->stored;

    c.breakIt(*keyring);
    {
      auto db = service(keyFileWithKeyring());
      try {
        db->opendb();
        FAIL() << "opendb should fail";
      } catch (const DatabaseError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing was changed"), std::string::npos) << message;
      }
    }
    EXPECT_EQ(test::fileBytes(keyPath), keyFileBefore);
    EXPECT_EQ(test::fileBytes(files.data), boxBefore);
    EXPECT_EQ(keyring->stores, c.keyInKeyring ? 1 : 0);  // no new master key was made
    EXPECT_TRUE(debug.empty()) << debug.front();

    if (c.mendIt)
      c.mendIt(*keyring);
    else
      keyring->stored = keyringEntry;
    auto db = service(keyFileWithKeyring());
    db->opendb();
    EXPECT_EQ(db->getData().serialNumber, kActivated.serialNumber);
    EXPECT_EQ(db->getData().activationCode, kActivated.activationCode);
  }
}

TEST_F(DatabaseServiceTest, UnusableDocumentsFolderFailsClearly) {
  test::writeBytes(documents, "a file where the folder should be");
  auto db = service();
  try {
    db->opendb();
    FAIL() << "opendb should fail";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Documents"), std::string::npos) << e.what();
  }
}

TEST_F(DatabaseServiceTest, StoreKeyThatIsNotAKeyFailsClearly) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"not*base64", "not base64url text"},
      {base64UrlEncode(randomBytes(16)), "The encryption key has to be a 32 byte (256 bit) array."},
  };
  for (const auto& c : cases) {
    auto keys = std::make_shared<test::MemoryKeyStore>();
    keys->entries["key"] = c.text;
    auto db = service(keys);
    try {
      db->opendb();
      ADD_FAILURE() << "opendb should fail";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(DatabaseServiceTest, GetDataBeforeOpenIsAnError) {
  auto db = service();
  EXPECT_THROW(db->getData(), DatabaseError);
  EXPECT_THROW(db->updateData(kActivated), DatabaseError);
}

}  // namespace
}  // namespace quelmor
