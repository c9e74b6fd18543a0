// Secrets that pass through the key file's reader, the PIN fields' text, the request maps of login
// and PIN setup (from the state holder through the exchange to the refused connection) and the
// Linux master key file leave no unwiped copy in freed heap memory (every block freed while the
// secret is handled is searched for it) or, for the master key, on the stack; and the new paths
// read and convert correctly, malformed input included.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTcpServer>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "application/locator_setup.h"
#include "asset_root_scope.h"
#include "base/crypto_bytes.h"
#include "base/date_time.h"
#include "base/secure_buffer.h"
#include "client/activation/set_pin/set_pin_cubit.h"
#include "client/login/login_cubit.h"
#include "dev_pki.h"
#include "freed_block_scan.h"
#include "memory_key_store.h"
#include "platform/linux/master_key.h"
#include "platform/package_info.h"
#include "protocol/config/dot_env.h"
#include "protocol/config/env.h"
#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/message_signer.h"
#include "protocol/services/shared_secrets.h"
#include "shell/platform/url_launcher.h"
#include "shell/services/secret_text.h"
#include "shell_test_support.h"
#include "stack_scan.h"
#include "storage/key_file_text.h"
#include "temp_folder.h"

namespace quelmor {
namespace {

using test::FreedBlockScan;

// A store key as the key file holds it, and the part of it the scan looks for: any copy of the
// key that a parser makes holds at least this much of it.
constexpr std::string_view kStoreKey = "NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs=";
constexpr std::string_view kKeyPart = "Fx5636F_YOh0";
constexpr std::string_view kPin = "493817";
constexpr std::string_view kSerial = "0123456789";
constexpr std::string_view kActivationCode = "8304719265";

#define REQUIRE_SCAN() \
  if (!test::freedBlockScanAvailable()) GTEST_SKIP() << "the sanitizer's allocator owns free()"

TEST(FreedSecrets, TheScanSeesTheCopyThatQStringToStdStringLeaves) {
  REQUIRE_SCAN();
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  FreedBlockScan scan(kPin);
  { SecureBuffer copied(pin.toStdString()); }  // its UTF-8 QByteArray is freed as it was
  EXPECT_GE(scan.hits(), 1) << "the scan must see a copy that is known to be left behind";
}

TEST(FreedSecrets, APinTakenFromItsTextLeavesNoCopy) {
  REQUIRE_SCAN();
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  FreedBlockScan scan(kPin);
  {
    SecureBuffer taken = secretFromText(pin);
    EXPECT_EQ(taken.view(), kPin);
    // A long text is converted on the heap: that block is wiped too.
    SecureBuffer longer = secretFromText(pin.repeated(20));
    EXPECT_EQ(longer.size(), kPin.size() * 20);
  }
  EXPECT_EQ(scan.hits(), 0);
}

TEST(FreedSecrets, TheKeyFileReaderLeavesNoCopyOfTheKey) {
  REQUIRE_SCAN();
  const std::string kKey(kStoreKey);
  // Read well, read with other members around it, and refused in several ways after the key.
  const std::string texts[] = {
      R"({"key":")" + kKey + R"("})",
      R"({"n":[1,{"a":null}],"key":")" + kKey + R"(","other":"x\u00e4"})",
      R"({"key":")" + kKey + R"(","key":")" + kKey + R"(x"})",
      R"({"key":")" + kKey,                      // cut off inside the value
      R"({"key":")" + kKey + R"(",})",           // a trailing comma
      R"({"key":")" + kKey + R"(","n":1e999})",  // a number out of range
      R"({"key":")" + kKey + "\x01\"}",          // a control character
      R"([")" + kKey + R"("])",                  // not an object
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const SecureBuffer plain = SecureBuffer::copyOf(text);
    FreedBlockScan scan(kKeyPart);
    try {
      storage::KeyFileEntries entries = storage::readKeyFileText(plain.view());
      EXPECT_FALSE(entries.empty());
    } catch (const storage::KeyFileTextError& e) {
      EXPECT_EQ(std::string(e.what()).find(kKeyPart), std::string::npos);
    }
    EXPECT_EQ(scan.hits(), 0);
  }
}

std::string fixture(const char* name) {
  std::ifstream in(std::string(QUELMOR_VECTORS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The request map of a login as the exchange handles it: filled field by field (the map grows),
// signed with "Key" added (a grown copy), "Hash" added, encrypted, and its values wiped. Neither
// the PIN nor the activation code is left in a block the map outgrew (before: each growth freed
// the old block with the short values inside it).
TEST(FreedSecrets, TheRequestMapLeavesNoCopyWhenItGrows) {
  REQUIRE_SCAN();
  const SharedSecrets secrets = SharedSecrets::fromText(fixture("info.txt"));
  const DateTime now = DateTime::nowUtc();
  for (std::string_view secret : {kPin, kActivationCode}) {
    SCOPED_TRACE(std::string(secret));
    const SecureBuffer pin = SecureBuffer::copyOf(kPin);
    const std::string code(kActivationCode);
    FreedBlockScan scan(secret);
    {
      TextMap fields;
      fields["SerialNumber"] = std::string(kSerial);
      fields["Password"].assign(pin.view());
      fields["ActivationCode"] = code;
      fields["AppVersion"] = "1.1.0";
      fields["DeviceType"] = "PC";
      std::string hash = MessageSigner(secrets.section(SharedSecrets::kSignatureKey)).sign(fields);
      fields["Hash"] = std::move(hash);
      const EncApiModel envelope = EncryptionService::encryptAt(secrets, fields, now);
      EXPECT_FALSE(envelope.value.empty());
      for (auto& [name, value] : fields) wipe(value);
    }
    EXPECT_EQ(scan.hits(), 0);
  }
}

// ---- The login and PIN-setup requests, from the state holder to the refused connection ----

class FixedVersion : public platform::PackageInfo {
 public:
  std::string version() const override { return "1.1.0"; }
};

class NoUrls : public UrlLauncher {
 public:
  void launch(const QUrl&) override {}
};

// What the program has when it sends a request: the shared secrets, a certificate to pin, a base
// address where nothing listens (the request fails after it was built and encrypted), the
// service registry, and a record store (in memory) that holds an activation.
class RequestProcess {
 public:
  RequestProcess() {
    static int argc = 1;
    static char name[] = "freed_secrets_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives to the end
    test::resetProcessState();
    std::filesystem::create_directories(assets_ / "assets" / "cert");
    std::ofstream(assets_ / "assets" / "info.txt", std::ios::binary) << fixture("info.txt");
    std::ofstream(assets_ / "assets" / "cert" / "cert.pem", std::ios::binary)
        << devbank::DevCa("freed-secrets").certificatePem();
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const int port = closed.serverPort();
    closed.close();
    std::ofstream(assets_ / ".env", std::ios::binary)
        << "prod_base_url=https://127.0.0.1:" << port << "/\n";
    root_ = std::make_unique<test::AssetRootScope>(assets_.path());
    DotEnv::load();
    AppEnviroment::setUpEnv();
    setUpLocator();
    database_ = std::make_unique<DatabaseService>(home_ / "documents",
                                                  std::make_shared<test::MemoryKeyStore>());
    database_->opendb();
    User record = database_->getData();
    record.serialNumber = std::string(kSerial);
    record.activationCode = std::string(kActivationCode);
    database_->updateData(record);
  }
  ~RequestProcess() {
    database_->close();
    test::resetProcessState();
  }

  DatabaseService& database() { return *database_; }

  // Turns the event loop until `done` holds (at most 20 s), then a little longer, so that what
  // the request leaves behind is freed too.
  static bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 20000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 until = clock.elapsed() + 300;
    while (clock.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
  }

 private:
  test::TempFolder assets_;
  test::TempFolder home_;
  std::unique_ptr<test::AssetRootScope> root_;
  std::unique_ptr<DatabaseService> database_;
};

// A login from the PIN's text to the failed connection: neither the PIN nor the activation code is
// left in a freed block.
TEST(FreedSecrets, ALoginRequestLeavesNoCopy) {
  REQUIRE_SCAN();
  RequestProcess process;
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  const User user = process.database().getData();
  for (std::string_view secret : {kPin, kActivationCode}) {
    SCOPED_TRACE(std::string(secret));
    bool failed = false;
    {
      FreedBlockScan scan(secret);
      {
        login::LoginCubit::Dependencies deps;
        deps.packageInfo = std::make_shared<FixedVersion>();
        deps.urlLauncher = std::make_shared<NoUrls>();
        deps.database = [&process]() -> DatabaseService& { return process.database(); };
        login::LoginCubit cubit(std::move(deps));
        cubit.login(pin, user);
        ASSERT_TRUE(RequestProcess::runUntil(
            [&] { return std::holds_alternative<login::Error>(cubit.state()); }));
        failed = true;
      }
      RequestProcess::runUntil([] { return true; });
      EXPECT_EQ(scan.hits(), 0);
    }
    EXPECT_TRUE(failed);
  }
}

// PIN setup likewise.
TEST(FreedSecrets, APinSetupRequestLeavesNoCopy) {
  REQUIRE_SCAN();
  RequestProcess process;
  const QString pin = QString::fromLatin1(kPin.data(), static_cast<qsizetype>(kPin.size()));
  for (std::string_view secret : {kPin, kActivationCode}) {
    SCOPED_TRACE(std::string(secret));
    FreedBlockScan scan(secret);
    {
      setpin::SetPinCubit::Dependencies deps;
      deps.database = [&process]() -> DatabaseService& { return process.database(); };
      setpin::SetPinCubit cubit(std::move(deps));
      cubit.setpin(pin);
      ASSERT_TRUE(RequestProcess::runUntil(
          [&] { return std::holds_alternative<setpin::Error>(cubit.state()); }));
    }
    RequestProcess::runUntil([] { return true; });
    EXPECT_EQ(scan.hits(), 0);
  }
}

// ---- The Linux master key file ----

// The master key file is read straight into the key's own buffer: no copy is left in a stack
// frame (before: readWholeFile's 64 KiB stack buffer kept it) or in a freed block.
TEST(FreedSecrets, TheMasterKeyFileLeavesNoCopyOnTheStack) {
  if (!test::stackScanAvailable()) GTEST_SKIP() << "the stack scan cannot see this build's frames";
  test::TempFolder folder;
  std::string keyBytes;
  for (int i = 0; i < 32; ++i) keyBytes += static_cast<char>(0xA0 + i);
  {
    std::ofstream out(folder / "master-key", std::ios::binary);
    out << keyBytes;
  }
  std::filesystem::permissions(folder / "master-key", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);
  const platform::MasterKeyFile file(folder / "master-key");
  std::optional<FreedBlockScan> scan;
  if (test::freedBlockScanAvailable()) scan.emplace(keyBytes);
  test::clearStackBelow();
  const std::optional<platform::MasterKey> key = file.load();
  const bool leftOnTheStack = test::stackBelowHolds(keyBytes);
  const int freedWithTheKey = scan ? scan->hits() : 0;
  scan.reset();
  ASSERT_TRUE(key);
  EXPECT_EQ(std::string(key->begin(), key->end()), keyBytes);
  EXPECT_FALSE(leftOnTheStack);
  EXPECT_EQ(freedWithTheKey, 0);
}

TEST(SecretText, Utf16IsWrittenAsUtf8) {
  struct Case {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"493817", "493817"},
      {u"\u00e4\u20ac", "\xC3\xA4\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::u16string(1, u'\xD83D') + u"1",
       "\xEF\xBF\xBD"
       "1"},                                                   // a lone high surrogate
      {u"1" + std::u16string(1, u'\xDE00'), "1\xEF\xBF\xBD"},  // a lone low surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecureBuffer::fromUtf16(c.text).view(), c.utf8);
    EXPECT_EQ(secretFromText(QString::fromStdU16String(c.text)).view(), c.utf8);
  }
}

}  // namespace
}  // namespace quelmor
