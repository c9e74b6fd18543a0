// The installer's signature check with OpenSSL: the development installer signed with
// osslsigncode passes only when it is unchanged, signed by a code-signing certificate under a
// trusted CA, and named after the expected publisher. Every other file is refused with a reason.

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "bank_client.h"
#include "devbank_process.h"
#include "installer_signing.h"
#include "platform/code_signature.h"
#include "platform/code_signing/authenticode.h"
#include "platform/code_signing/pe_image.h"
#include "signing_fixtures.h"
#include "temp_folder.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;
using platform::verifyAuthenticode;

constexpr const char* kPublisher = "Norvane";

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

StorePtr storeTrusting(const std::string& caPem) {
  StorePtr store(X509_STORE_new(), &X509_STORE_free);
  BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
  X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  X509_STORE_add_cert(store.get(), ca);
  X509_free(ca);
  return store;
}

class InstallerSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (unsignedInstaller().empty() || !fs::exists(unsignedInstaller())) return;
    dir_ = new TempFolder();
    trustedCa_ = new devbank::DevCa("trusted");
    devbank::DevCa otherCa("other");
    signInstaller(*trustedCa_, kPublisher, unsignedInstaller(), *dir_ / "good.exe", dir_->path());
    signInstaller(otherCa, kPublisher, unsignedInstaller(), *dir_ / "other-ca.exe", dir_->path());
    signInstaller(*trustedCa_, "Someone Else", unsignedInstaller(), *dir_ / "other-publisher.exe",
                  dir_->path());
    // A certificate of the trusted CA that is not for signing code (a TLS server certificate).
    const devbank::IssuedCertificate server = trustedCa_->issueServer();
    writeAll(*dir_ / "server.pem", server.certificatePem);
    writeAll(*dir_ / "server.key", server.privateKeyPem);
    devbank::signWithOsslsigncode(unsignedInstaller(), *dir_ / "server-cert.exe",
                                  *dir_ / "server.pem", *dir_ / "server.key");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete trustedCa_;
    dir_ = nullptr;
    trustedCa_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "the development installer was not built (MinGW-w64 missing)";
  }

  std::string file(const char* name) const { return readAll(*dir_ / name); }
  platform::SignatureVerdict check(const std::string& bytes) const {
    StorePtr store = storeTrusting(trustedCa_->certificatePem());
    return verifyAuthenticode(bytes, kPublisher, store.get());
  }

  static TempFolder* dir_;
  static devbank::DevCa* trustedCa_;
};

TempFolder* InstallerSignature::dir_ = nullptr;
devbank::DevCa* InstallerSignature::trustedCa_ = nullptr;

TEST_F(InstallerSignature, TheUnchangedFileOfThePublisherUnderATrustedCaPasses) {
  const platform::SignatureVerdict verdict = check(file("good.exe"));
  EXPECT_TRUE(verdict.trusted) << verdict.reason;
  EXPECT_EQ(verdict.reason, "");
  EXPECT_EQ(verdict.signer, kPublisher);
}

TEST_F(InstallerSignature, EveryOtherFileIsRefusedWithItsReason) {
  const std::string good = file("good.exe");
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the reason
  };
  const Case cases[] = {
      {"unsigned", readAll(unsignedInstaller()), "not signed"},
      {"signed under another CA", file("other-ca.exe"), "not trusted"},
      {"another publisher under the trusted CA", file("other-publisher.exe"),
       "signed by \"Someone Else\", not by the publisher \"Norvane\""},
      {"one byte changed after signing", withChangedByte(good), "changed after it was signed"},
      {"certificate table cut short", withTruncatedCertificateTable(good), "outside the file"},
      {"bytes appended after the signature", good + std::string(8, '\0'), "data follows"},
      {"signed with a server certificate", file("server-cert.exe"), "not for code signing"},
      {"not a program at all", std::string("MZ-installer"), "DOS header"},
      {"empty file", std::string(), "MZ"},
  };
  for (const Case& c : cases) {
    const platform::SignatureVerdict verdict = check(c.bytes);
    EXPECT_FALSE(verdict.trusted) << c.name;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.name << ": the reason was \"" << verdict.reason << "\"";
  }
}

TEST_F(InstallerSignature, TheSignatureBytesAreTamperProofToo) {
  // A byte changed inside the PKCS#7 signature itself (in its signer's signature value, near the
  // end of the table) breaks the signature, not only the digest.
  std::string bytes = file("good.exe");
  bytes[bytes.size() - 20] ^= 0x01;
  EXPECT_FALSE(check(bytes).trusted);
}

TEST_F(InstallerSignature, ThePlatformCheckTrustsOnlyTheSystemStore) {
  // The test CA is not in the system's store, so the file it signed is refused there.
  const platform::SignatureVerdict verdict =
      platform::verifyInstallerSignature(*dir_ / "good.exe", kPublisher);
  EXPECT_FALSE(verdict.trusted);
  EXPECT_NE(verdict.reason.find("not trusted"), std::string::npos) << verdict.reason;
  EXPECT_FALSE(platform::verifyInstallerSignature(*dir_ / "missing.exe", kPublisher).trusted);
}

TEST(PeSignatureLayout, ReadsTheDigestRangesAroundChecksumEntryAndTable) {
  if (unsignedInstaller().empty() || !fs::exists(unsignedInstaller())) GTEST_SKIP();
  TempFolder dir;
  devbank::DevCa ca("layout");
  signInstaller(ca, kPublisher, unsignedInstaller(), dir / "s.exe", dir.path());
  const std::string bytes = readAll(dir / "s.exe");
  const platform::PeSignatureLayout layout = platform::readPeSignatureLayout(bytes);
  const auto ranges = layout.digestRanges();
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].first, 0u);
  EXPECT_EQ(ranges[1].first, layout.checksumOffset + 4);
  EXPECT_EQ(ranges[2].first, layout.certificateEntryOffset + 8);
  EXPECT_EQ(ranges[2].second, certificateTableOffset(bytes));
  EXPECT_LT(layout.checksumOffset, layout.certificateEntryOffset);
  EXPECT_FALSE(layout.signature.empty());
  // The signature is DER: a SEQUENCE.
  EXPECT_EQ(static_cast<unsigned char>(layout.signature.front()), 0x30);
}

TEST(PeSignatureLayout, RefusesHeadersThatPointOutsideTheFile) {
  // A DOS header whose PE offset lies far beyond the end.
  std::string dos(64, '\0');
  dos[0] = 'M';
  dos[1] = 'Z';
  dos[0x3C] = '\xFF';
  dos[0x3D] = '\xFF';
  dos[0x3E] = '\xFF';
  dos[0x3F] = '\x7F';
  EXPECT_THROW(platform::readPeSignatureLayout(dos), platform::PeFormatError);
  // A PE header whose optional header claims more bytes than the file has.
  std::string pe = dos;
  pe[0x3C] = 64;
  pe[0x3D] = pe[0x3E] = pe[0x3F] = 0;
  pe += std::string("PE\0\0", 4) + std::string(20, '\0');
  pe[64 + 4 + 16] = '\xF0';  // SizeOfOptionalHeader = 240
  pe += std::string(10, '\0');
  EXPECT_THROW(platform::readPeSignatureLayout(pe), platform::PeFormatError);
}

TEST(DevelopmentBankInstaller, IsSignedForTheBuildsPublisherUnderTheBanksCa) {
  if (unsignedInstaller().empty()) GTEST_SKIP() << "MinGW-w64 missing";
  TempFolder tmp;
  DevbankProcess bank(tmp / "bank");
  EXPECT_NE(bank.errorOutput().find("offering the signed installer"), std::string::npos)
      << bank.errorOutput();
  // The signing key is private to the owner.
  EXPECT_EQ(fs::status(tmp / "bank" / "codesign.key").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  const HttpReply reply = BankClient(bank.port(), tmp / "bank").get("/api/ManageToken/UpdateInstaller");
  ASSERT_EQ(reply.status, 200);
  StorePtr store = storeTrusting(readAll(tmp / "bank" / "ca.pem"));
  const platform::SignatureVerdict verdict =
      verifyAuthenticode(reply.body, devbank::defaultInstallerPublisher(), store.get());
  EXPECT_TRUE(verdict.trusted) << verdict.reason;
  EXPECT_EQ(verdict.signer, devbank::defaultInstallerPublisher());
  // It is the development installer, signed: the program's bytes come first.
  const std::string original = readAll(unsignedInstaller());
  EXPECT_EQ(reply.body.substr(0, 64), original.substr(0, 64));
}

TEST(DevelopmentBankInstaller, AnOlderFolderWithoutSigningCertificateOffersNone) {
  TempFolder tmp;
  { DevbankProcess first(tmp / "bank"); }
  fs::remove(tmp / "bank" / "codesign.pem");
  fs::remove(tmp / "bank" / "codesign.key");
  DevbankProcess bank(tmp / "bank");
  EXPECT_NE(bank.errorOutput().find("no code-signing certificate"), std::string::npos)
      << bank.errorOutput();
  EXPECT_EQ(BankClient(bank.port(), tmp / "bank").get("/api/ManageToken/UpdateInstaller").status, 404);
}

}  // namespace
}  // namespace quelmor::test
