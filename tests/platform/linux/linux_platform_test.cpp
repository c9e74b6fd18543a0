// The Linux stand-in of the platform layer: master key sources, data protection, XDG folders,
// the store lock, and the folder-name rules shared with Windows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/folder_names.h"
#include "platform/folders.h"
#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"
#include "platform/linux/xdg_dirs.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

using namespace platform;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class FakeKeyring : public Keyring {
 public:
  bool isReachable = true;
  bool acceptsStore = true;
  bool failsLookup = false;
  std::optional<std::string> stored;
  int stores = 0;

  bool reachable() override { return isReachable; }
  std::optional<std::string> lookup() override {
    if (failsLookup) throw KeyringUnavailable("no secret service");
    return stored;
  }
  bool store(const std::string& text) override {
    ++stores;
    if (acceptsStore) stored = text;
    return acceptsStore;
  }
};

TEST(MasterKeyFile, IsCreatedOncePrivateAndStable) {
  test::TempFolder folder;
  MasterKeyFile file(folder / "protection" / "master-key");
  MasterKey first = file.masterKey();
  MasterKey again = MasterKeyFile(file.path()).masterKey();
  EXPECT_EQ(first, again);
  struct stat info {};
  ASSERT_EQ(stat(file.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file.path().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(std::filesystem::file_size(file.path()), 32u);
}

TEST(MasterKeyFile, DamagedFileIsAnError) {
  test::TempFolder folder;
  test::writeBytes(folder / "master-key", "short");
  EXPECT_THROW(MasterKeyFile(folder / "master-key").masterKey(), DataProtectionUnavailable);
}

// A master key file longer than the key is refused as well, naming its size (it is no longer
// read whole to find out).
TEST(MasterKeyFile, AFileOfAnotherSizeIsAnError) {
  test::TempFolder folder;
  test::writeBytes(folder / "master-key", std::string(33, 'k'));
  try {
    (void)MasterKeyFile(folder / "master-key").load();
    FAIL() << "a 33-byte key file was taken";
  } catch (const DataProtectionUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("holds 33 bytes instead of 32"), std::string::npos)
        << e.what();
  }
}

// The download's folder is made private, whatever the umask, or not at all when anything is at
// its path already (a folder, a file, a link: never taken over).
TEST(OwnerOnlyFolder, IsMadeNewAndPrivateOrNotAtAll) {
  test::TempFolder folder;
  const mode_t previous = umask(0777);
  const bool made = createOwnerOnlyFolder(folder / "fresh");
  umask(previous);
  ASSERT_TRUE(made);
  struct stat info {};
  ASSERT_EQ(lstat((folder / "fresh").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  test::writeBytes(folder / "fresh" / "update.exe", "MZ");
  EXPECT_FALSE(createOwnerOnlyFolder(folder / "fresh"));
  test::writeBytes(folder / "file", "x");
  EXPECT_FALSE(createOwnerOnlyFolder(folder / "file"));
  std::filesystem::create_directory_symlink(folder / "fresh", folder / "link");
  EXPECT_FALSE(createOwnerOnlyFolder(folder / "link"));
  std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
  EXPECT_FALSE(createOwnerOnlyFolder(folder / "dangling"));
  EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
  EXPECT_THROW(createOwnerOnlyFolder(folder / "missing" / "inner"), FileError);
}

TEST(KeyringOrFileMasterKey, PrefersTheKeyringAndNeverSilentlyReplacesItsKey) {
  test::TempFolder folder;
  auto keyring = std::make_unique<FakeKeyring>();
  FakeKeyring& ring = *keyring;
  KeyringOrFileMasterKey withKeyring(std::move(keyring), folder.path());
  MasterKey key = withKeyring.masterKey();
  EXPECT_EQ(ring.stores, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "master-key"));
  EXPECT_TRUE(std::filesystem::exists(folder / "master-key-in-keyring"));

  // Found again in the keyring.
  auto same = std::make_unique<FakeKeyring>();
  same->stored = ring.stored;
  EXPECT_EQ(KeyringOrFileMasterKey(std::move(same), folder.path()).masterKey(), key);

  // The keyring went away: refusing is better than a new key that cannot open the old blobs.
  auto gone = std::make_unique<FakeKeyring>();
  gone->isReachable = false;
  EXPECT_THROW(KeyringOrFileMasterKey(std::move(gone), folder.path()).masterKey(),
               DataProtectionUnavailable);
  auto failing = std::make_unique<FakeKeyring>();
  failing->failsLookup = true;
  EXPECT_THROW(KeyringOrFileMasterKey(std::move(failing), folder.path()).masterKey(),
               DataProtectionUnavailable);

  // The keyring answers but has no entry (another keyring, the entry removed): a new key would
  // lose everything the old one protected, so this fails as well and stores nothing.
  auto empty = std::make_unique<FakeKeyring>();
  FakeKeyring& emptyRing = *empty;
  KeyringOrFileMasterKey withEmptyRing(std::move(empty), folder.path());  // owns emptyRing
  EXPECT_THROW(withEmptyRing.masterKey(), DataProtectionUnavailable);
  EXPECT_EQ(emptyRing.stores, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "master-key"));
}

TEST(KeyringOrFileMasterKey, FallsBackToTheFileAndKeepsUsingIt) {
  struct Case {
    const char* name;
    bool reachable, acceptsStore, failsLookup;
  } cases[] = {
      {"no session bus", false, true, false},
      {"service missing", true, true, true},
      {"store refused", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    auto keyring = std::make_unique<FakeKeyring>();
    keyring->isReachable = c.reachable;
    keyring->acceptsStore = c.acceptsStore;
    keyring->failsLookup = c.failsLookup;
    MasterKey key = KeyringOrFileMasterKey(std::move(keyring), folder.path()).masterKey();
    EXPECT_TRUE(std::filesystem::exists(folder / "master-key"));
    EXPECT_FALSE(std::filesystem::exists(folder / "master-key-in-keyring"));
    // A keyring that is reachable later does not take over from the file in use.
    auto later = std::make_unique<FakeKeyring>();
    FakeKeyring& ring = *later;
    KeyringOrFileMasterKey again(std::move(later), folder.path());
    EXPECT_EQ(again.masterKey(), key);
    EXPECT_EQ(ring.stores, 0);
  }
}

bool secretServiceLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libsecret-1.so") != std::string::npos) return true;
  }
  return false;
}

TEST(SecretServiceKeyring, LoadsItsLibraryOnlyWhenTheServiceIsAsked) {
  ASSERT_FALSE(secretServiceLibraryMapped());
  // A bus address where no bus listens: the service can be asked, and fails to answer.
  test::TempFolder folder;
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());

  // The key in a file answers without the keyring, though a bus is known.
  const MasterKey inFile = MasterKeyFile(folder / "master-key").create();
  EXPECT_EQ(KeyringOrFileMasterKey(secretServiceKeyring(), folder.path()).masterKey(), inFile);
  // No session bus: the new key goes to a file without asking.
  {
    test::TempFolder other;
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    KeyringOrFileMasterKey(secretServiceKeyring(), other.path()).masterKey();
    EXPECT_TRUE(std::filesystem::exists(other / "master-key"));
  }
  EXPECT_FALSE(secretServiceLibraryMapped());

  // Asked, the keyring loads the library and reports the missing service as unavailable.
  auto keyring = secretServiceKeyring();
  ASSERT_TRUE(keyring->reachable());
  EXPECT_THROW(keyring->lookup(), KeyringUnavailable);
  EXPECT_TRUE(secretServiceLibraryMapped());
}

TEST(AesGcmDataProtection, RoundTripsAndRefusesOtherKeysAndDamage) {
  test::TempFolder folder;
  AesGcmDataProtection alice(std::make_shared<MasterKeyFile>(folder / "alice"));
  AesGcmDataProtection bob(std::make_shared<MasterKeyFile>(folder / "bob"));
  std::string plain = R"({"key":"NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs="})";
  std::string blob = alice.protect(plain);
  EXPECT_EQ(blob.size(), 1 + 12 + plain.size() + 16);
  EXPECT_EQ(blob.find("NpJ75"), std::string::npos);
  EXPECT_NE(alice.protect(plain), blob);  // a fresh nonce every time
  EXPECT_EQ(alice.unprotect(blob), plain);
  EXPECT_EQ(alice.unprotect(alice.protect("")), "");
  EXPECT_THROW(bob.unprotect(blob), DataProtectionError);
  for (std::size_t i = 0; i < blob.size(); i += 7) {
    std::string damaged = blob;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_THROW(alice.unprotect(damaged), DataProtectionError) << i;
  }
  EXPECT_THROW(alice.unprotect(blob.substr(0, 20)), DataProtectionError);
}

TEST(XdgFolders, UserDirsLinesFollowTheFileRules) {
  struct Case {
    const char* line;
    std::optional<std::string> path;
  } cases[] = {
      {R"(XDG_DOCUMENTS_DIR="$HOME/Dokumente")", "/home/u/Dokumente"},
      {R"(  XDG_DOCUMENTS_DIR="/srv/docs"  )", "/srv/docs"},
      {R"(XDG_DOCUMENTS_DIR="$HOME")", "/home/u"},
      {R"(XDG_DOCUMENTS_DIR="$HOME/My \"Docs\"")", "/home/u/My \"Docs\""},
      {R"(XDG_DOCUMENTS_DIR="$HOMEWORK")", std::nullopt},
      {R"(XDG_DOCUMENTS_DIR=relative)", std::nullopt},
      {R"(XDG_DOCUMENTS_DIR="docs")", std::nullopt},
      {R"(XDG_DOWNLOAD_DIR="$HOME/Downloads")", std::nullopt},
      {R"(# XDG_DOCUMENTS_DIR="$HOME/x")", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUserDirsLine(c.line, "XDG_DOCUMENTS_DIR", "/home/u"), c.path) << c.line;
  }
}

TEST(XdgFolders, DocumentsAndDataFoldersComeFromTheEnvironment) {
  test::TempFolder home;
  ScopedEnv homeVar("HOME", home.path().string());
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(platformDocumentsFolderProvider()->documentsFolder(), home / "Documents");
  std::filesystem::create_directories(home / ".config");
  test::writeBytes(home / ".config" / "user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  EXPECT_EQ(platformDocumentsFolderProvider()->documentsFolder(), home / "Papiere");

  auto support = platformAppSupportFolderProvider()->appSupportFolder();
  EXPECT_EQ(support, home / ".local" / "share" / "quelmor");
  EXPECT_TRUE(std::filesystem::is_directory(support));
  ScopedEnv dataSet("XDG_DATA_HOME", (home / "data").string());
  EXPECT_EQ(platformAppSupportFolderProvider()->appSupportFolder(), home / "data" / "quelmor");
}

TEST(FolderNames, FollowTheWindowsCharacterRules) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"Norvane", u"Norvane"},
      {u"a<b>c:d\"e/f\\g|h?i*j", u"a_b_c_d_e_f_g_h_i_j"},
      {u"Name. . ", u"Name"},
      {u"Name...", u"Name"},
      {u" lead ing", u" lead ing"},
      {u"", u""},
      {u"\u00c9ditions \u2014 Caf\u00e9", u"\u00c9ditions \u2014 Caf\u00e9"},
      {std::u16string(300, u'x'), std::u16string(255, u'x')},
      {std::u16string(254, u'x') + u"??", std::u16string(254, u'x') + u"_"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeFolderName(c.in), c.out);
}

TEST(ExclusiveFileLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  test::TempFolder folder;
  auto path = folder / "user.lock";
  test::writeBytes(path, "stale content");
  auto first = ExclusiveFileLock::tryAcquire(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // created or emptied
  EXPECT_EQ(ExclusiveFileLock::tryAcquire(path), nullptr);
  first->release();
  EXPECT_FALSE(std::filesystem::exists(path));
  auto second = ExclusiveFileLock::tryAcquire(path);
  EXPECT_NE(second, nullptr);
  second.reset();  // released without deleting: the empty file stays and does no harm
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(ExclusiveFileLock::tryAcquire(path), nullptr);
}

}  // namespace
}  // namespace quelmor
