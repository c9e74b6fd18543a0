// The installer's signature check with OpenSSL: the development installer signed with
// osslsigncode passes only when it is unchanged, signed by a code-signing certificate under a
// trusted CA, named after the expected publisher (and holding a pinned key when keys are pinned),
// and nothing hides in the bytes the image digest does not cover. Every other file is refused
// with a reason. The hidden-bytes and publisher fixtures come from the same script as the Windows
// tests' (windows/tests/core/make-signing-fixtures.sh), so both sides are tested on the same files.

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "bank_client.h"
#include "devbank_process.h"
#include "installer_signing.h"
#include "platform/code_signature.h"
#include "platform/code_signing/authenticode.h"
#include "platform/code_signing/pe_image.h"
#include "platform/code_signing/signature_der.h"
#include "platform/installer_file.h"
#include "signing_fixtures.h"
#include "temp_folder.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;
using platform::verifyAuthenticode;

// Signs the unsigned development installer under throwaway CAs, damages copies of it in memory,
// and compares each verdict's trusted flag and reason text. Two suite fixtures prepare their
// signed files once, in a temporary folder held by a static pointer; while that pointer is null,
// their tests skip. Each check builds a new certificate store trusting a single CA and hands it to
// the verifier with the expected publisher. The remaining tests work below the verdict, on DER
// lengths, PE offsets and the held file, and end with a running development bank whose offered
// installer must pass the same verification.
constexpr const char* kPublisher = "Norvane";
// The empty second member pins no key, so the publisher's name alone decides.
const platform::InstallerPublisher kByName{kPublisher, {}};

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

StorePtr storeTrusting(const std::string& caPem) {
  StorePtr store(X509_STORE_new(), &X509_STORE_free);
  // The memory BIO reads straight from caPem without copying it, so it is freed before the
  // function returns.
  BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
  X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // The store takes its own reference to the certificate, which is why the local one is released
  // right after.
  X509_STORE_add_cert(store.get(), ca);
  X509_free(ca);
  return store;
}

// Signing runs once for the whole suite; the tests only read the resulting files, and change bytes
// in their own copies.
class InstallerSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves dir_ null, which SetUp turns into a skip of each test.
    if (unsignedInstaller().empty() || !fs::exists(unsignedInstaller())) return;
    dir_ = new TempFolder();
    trustedCa_ = new devbank::DevCa("trusted");
    // A local is enough for this CA: only the file it signs is needed, and its certificate never
    // enters a store. The trusted CA has to outlive set-up because check() asks it for its PEM
    // each time.
    devbank::DevCa otherCa("other");
    signInstaller(*trustedCa_, kPublisher, unsignedInstaller(), *dir_ / "good.exe", dir_->path());
    signInstaller(otherCa, kPublisher, unsignedInstaller(), *dir_ / "other-ca.exe", dir_->path());
    signInstaller(*trustedCa_, "Someone Else", unsignedInstaller(), *dir_ / "other-publisher.exe",
                  dir_->path());
    // A certificate of the trusted CA that is not for signing code (a TLS server certificate).
    const devbank::IssuedCertificate server = trustedCa_->issueServer();
    // The signing call below takes the certificate and key as file paths, so the issued PEM texts
    // go to disk first.
    writeAll(*dir_ / "server.pem", server.certificatePem);
    writeAll(*dir_ / "server.key", server.privateKeyPem);
    // The chain leads to the trusted CA, so what is left to refuse is the certificate's purpose.
    devbank::signWithOsslsigncode(unsignedInstaller(), *dir_ / "server-cert.exe",
                                  *dir_ / "server.pem", *dir_ / "server.key");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete trustedCa_;
    // Cleared so that a repeated run of the suite starts from null again and can still skip.
    dir_ = nullptr;
    trustedCa_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "the development installer was not built (MinGW-w64 missing)";
  }

  std::string file(const char* name) const { return readAll(*dir_ / name); }
  // The publisher is fixed to kByName and the store trusts only trustedCa_, so the outcome of a
  // test depends on the bytes it passes in.
  platform::SignatureVerdict check(const std::string& bytes) const {
    StorePtr store = storeTrusting(trustedCa_->certificatePem());
    return verifyAuthenticode(bytes, kByName, store.get());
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
  // The damaged rows start from the same good file, so each differs from a passing one in a single
  // respect. The eight appended zero bytes lie past the end of the certificate table, and even
  // zeros are refused there. "MZ-installer" has the right first two letters but is only 12 bytes
  // long, less than the 64 of a DOS header.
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
    // Matching the reason as well as the refusal shows that the intended rule caught the file, not
    // an earlier one.
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.name << ": the reason was \"" << verdict.reason << "\"";
  }
}

TEST_F(InstallerSignature, TheSignatureBytesAreTamperProofToo) {
  // A byte changed inside the PKCS#7 signature itself (in its signer's signature value, near the
  // end of the table) breaks the signature, not only the digest.
  std::string bytes = file("good.exe");
  // Certificate entries are padded to a multiple of 8 bytes, so at most 7 bytes of padding end the
  // file and 20 back lies before them. The XOR flips one bit, so the byte is certain to change.
  bytes[bytes.size() - 20] ^= 0x01;
  EXPECT_FALSE(check(bytes).trusted);
}

TEST_F(InstallerSignature, ThePlatformCheckTrustsOnlyTheSystemStore) {
  // The test CA is not in the system's store, so the file it signed is refused there.
  const platform::InstallerFile held(*dir_ / "good.exe");
  // No store is passed here, unlike in check(). The file is intact and names the right publisher,
  // so trust in the CA is the one thing that can fail.
  const platform::SignatureVerdict verdict = platform::verifyInstallerSignature(held, kByName);
  EXPECT_FALSE(verdict.trusted);
  EXPECT_NE(verdict.reason.find("not trusted"), std::string::npos) << verdict.reason;
}

// The files of make-signing-fixtures.sh, with its CA trusted.
class SignatureFixtures : public ::testing::Test {
 protected:
  // Has to equal the common name in the script's publisher certificate, or the passing cases below
  // fail.
  static constexpr const char* kFixturePublisher = "Norvane Test Publisher";

  static void SetUpTestSuite() {
    if (unsignedInstaller().empty() || !fs::exists(unsignedInstaller())) return;
    dir_ = new TempFolder();
    // The literals join around the macro, which must itself expand to a string literal. The single
    // quotes keep paths with spaces whole in the shell. The script receives the unsigned installer
    // and the folder to fill, "fx".
    const std::string command = "bash '" QUELMOR_SIGNING_FIXTURE_SCRIPT "' '" +
                                unsignedInstaller().string() + "' '" + (*dir_ / "fx").string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "the development installer was not built (MinGW-w64 missing)";
  }
  static fs::path fixture(const std::string& name) { return *dir_ / "fx" / name; }
  static std::string pinOf(const char* signer) {
    // The file may end in a line break, which would make the pin differ from the bare digest text;
    // the loop turns "ab12\r\n" into "ab12".
    std::string pin = readAll(fixture(std::string(signer) + ".pubkey.sha256"));
    while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
    return pin;
  }
  platform::SignatureVerdict check(const char* name,
                                   const platform::InstallerPublisher& publisher) const {
    StorePtr store = storeTrusting(readAll(fixture("pki/ca.pem")));
    return verifyAuthenticode(readAll(fixture(name)), publisher, store.get());
  }

  static TempFolder* dir_;
};

TempFolder* SignatureFixtures::dir_ = nullptr;

TEST_F(SignatureFixtures, NothingMayHideWhereTheImageDigestDoesNotLook) {
  const platform::InstallerPublisher publisher{kFixturePublisher, {}};
  // The untouched file has to pass first; otherwise the refusals below could come from a wrong CA
  // or name instead of the hidden bytes.
  ASSERT_TRUE(check("signed.exe", publisher).trusted) << check("signed.exe", publisher).reason;
  struct Case {
    const char* file;
    const char* reason;
  };
  // Three places are covered: a further entry in the certificate table, the space after the
  // signature inside its own entry, and the unsigned attributes within the signature.
  const Case cases[] = {
      {"after-entry.exe", "more than one signature entry"},
      {"second-entry.exe", "more than one signature entry"},
      {"inside-entry.exe", "bytes follow the signature inside its certificate entry"},
      {"blob.exe", "unsigned data other than a timestamp"},
      {"nested.exe", "unsigned data other than a timestamp"},
  };
  for (const Case& c : cases) {
    const platform::SignatureVerdict verdict = check(c.file, publisher);
    EXPECT_FALSE(verdict.trusted) << c.file;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.file << ": the reason was \"" << verdict.reason << "\"";
  }
}

TEST_F(SignatureFixtures, ThePublisherMustBeNamedOnceAndHoldAPinnedKeyWhenKeysArePinned) {
  const std::string mine = pinOf("publisher");
  const std::string other = pinOf("other");
  std::string upper = mine;
  // toupper is undefined for negative values, hence the detour through unsigned char. The
  // upper-case pin must be accepted like the original, since hex digits mean the same in either
  // case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* file;
    platform::InstallerPublisher publisher;
    const char* reason;  // empty: passes
  };
  // The rows also fix which rule answers first. An empty configured name is reported before the
  // certificate's names are looked at, so it can't match a certificate without one. Several common
  // names are refused whichever name is expected. With pins {other, mine} a single match is
  // enough.
  const Case cases[] = {
      {"signed.exe", {kFixturePublisher, {}}, ""},
      {"signed.exe", {"", {}}, "no publisher is configured"},
      {"no-common-name.exe", {kFixturePublisher, {}}, "has no common name"},
      {"no-common-name.exe", {"", {}}, "no publisher is configured"},
      {"two-common-names.exe", {kFixturePublisher, {}}, "several common names"},
      {"two-common-names.exe", {"Someone Else", {}}, "several common names"},
      {"signed.exe", {kFixturePublisher, {mine}}, ""},
      {"signed.exe", {kFixturePublisher, {upper}}, ""},
      {"signed.exe", {kFixturePublisher, {other, mine}}, ""},
      {"signed.exe", {kFixturePublisher, {other}}, "not one of the publisher's pinned keys"},
      // A pinned key does not stand in for the name.
      {"other-publisher.exe", {kFixturePublisher, {other}}, "not by the publisher"},
  };
  for (const Case& c : cases) {
    const platform::SignatureVerdict verdict = check(c.file, c.publisher);
    // The same file appears in several rows, so the label adds the expected name and the number of
    // pins to tell them apart.
    const std::string label = std::string(c.file) + " for \"" + c.publisher.commonName +
                              "\" with " + std::to_string(c.publisher.keySha256.size()) + " pins";
    if (*c.reason == '\0') {
      EXPECT_TRUE(verdict.trusted) << label << ": " << verdict.reason;
    } else {
      EXPECT_FALSE(verdict.trusted) << label;
      EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
          << label << ": the reason was \"" << verdict.reason << "\"";
    }
  }
}

// The signature of signed.exe with unsigned attributes of the given types added to its signer.
std::string withUnsignedAttributes(const std::string& signedFile,
                                   const std::vector<const char*>& oids) {
  const platform::PeSignatureLayout layout = platform::readPeSignatureLayout(signedFile);
  // d2i_PKCS7 moves the pointer it is given past what it parsed, so it gets this separate one.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(layout.signature.data());
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
      d2i_PKCS7(nullptr, &p, static_cast<long>(layout.signature.size())), &PKCS7_free);
  // Points into p7 and is not freed separately; the changes made through it are what i2d_PKCS7
  // writes out below.
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
  for (const char* oid : oids) {
    // The 1 accepts only the dotted number form, not a registered name.
    ASN1_OBJECT* type = OBJ_txt2obj(oid, 1);
    // The value is the same six bytes for every type, so only the attribute's type can make a
    // difference to the result.
    X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_create_by_OBJ(
        nullptr, type, V_ASN1_OCTET_STRING, reinterpret_cast<const unsigned char*>("chosen"), 6);
    // Adds a copy and creates the list if the signer has none, so the local attribute is still
    // freed here. Unsigned attributes are not covered by the signer's signature, so adding them
    // needs no new signing.
    X509at_add1_attr(&signer->unauth_attr, attribute);
    X509_ATTRIBUTE_free(attribute);
    ASN1_OBJECT_free(type);
  }
  // Starting from null makes i2d_PKCS7 allocate the buffer, which therefore goes back through
  // OPENSSL_free once the string holds a copy.
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7.get(), &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

TEST_F(SignatureFixtures, OnlyTimestampsMayBeUnsignedAttributes) {
  const std::string signedFile = readAll(fixture("signed.exe"));
  constexpr const char* kCounterSignature = "1.2.840.113549.1.9.6";
  constexpr const char* kRfc3161 = "1.3.6.1.4.1.311.3.3.1";
  constexpr const char* kNested = "1.3.6.1.4.1.311.2.4.1";
  constexpr const char* kBlob = "1.3.6.1.4.1.42921.1.2.1";
  struct Case {
    std::vector<const char*> oids;
    bool refused;
  };
  // The last row shows that an allowed timestamp does not excuse another attribute beside it.
  const Case cases[] = {
      {{}, false},
      {{kCounterSignature}, false},
      {{kRfc3161}, false},
      {{kCounterSignature, kRfc3161}, false},
      {{kNested}, true},
      {{kBlob}, true},
      {{kRfc3161, kBlob}, true},
  };
  for (const Case& c : cases) {
    const std::string der = withUnsignedAttributes(signedFile, c.oids);
    const std::string refusal = platform::unauthenticatedAttributeRefusal(der);
    // An empty refusal means there is nothing to object to.
    EXPECT_EQ(!refusal.empty(), c.refused) << c.oids.size() << " attributes: \"" << refusal << "\"";
  }
  // Not a signature at all.
  EXPECT_FALSE(platform::unauthenticatedAttributeRefusal("\x30\x03\x02\x01\x01").empty());
  // Because empty text means acceptance, input that can't be parsed has to produce a reason rather
  // than nothing.
  EXPECT_FALSE(platform::unauthenticatedAttributeRefusal("").empty());
}

TEST(DerElementLength, CountsTagLengthAndContentsOrRefuses) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  // The result covers tag, length bytes and contents, and 0 means refused. 30 02 05 00 FF gives 1
  // + 1 + 2 = 4, leaving the trailing FF out. 30 82 00 01 00 has two length bytes saying 1, so 1 +
  // 1 + 2 + 1 = 5. The row with five length bytes would add up to exactly its 8 bytes; it is
  // refused for the number of length bytes alone.
  const Case cases[] = {
      {std::string("\x30\x00", 2), 2},
      {std::string("\x30\x02\x05\x00\xFF", 5), 4},
      {std::string("\x30\x81\x01\x00", 4), 4},
      {std::string("\x30\x82\x00\x01\x00", 5), 5},
      {std::string("\x30\x80\x00\x00", 4), 0},                  // indefinite length
      {std::string("\x30\x05\x00", 3), 0},                      // longer than the bytes
      {std::string("\x30\x85\x00\x00\x00\x00\x01\x00", 8), 0},  // five length bytes
      {std::string("\x30", 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::derElementLength(c.bytes), c.length);
}

TEST(InstallerFile, HoldsOnlyARegularFileOfThisUserThatOthersCannotWrite) {
  TempFolder dir;
  writeAll(dir / "installer.exe", "MZ-held");
  // Set explicitly so that the umask of the test run does not decide whether the file is
  // acceptable.
  fs::permissions(dir / "installer.exe", fs::perms::owner_read | fs::perms::owner_write);
  {
    const platform::InstallerFile held(dir / "installer.exe");
    EXPECT_EQ(held.readAll(100), "MZ-held");
    // The text is 7 bytes long, so a limit of 6 must throw instead of returning a shortened file.
    EXPECT_THROW(held.readAll(6), platform::InstallerFileError);
  }
  // The link leads to the file accepted above, so its refusal is due to the link itself.
  fs::create_symlink(dir / "installer.exe", dir / "link.exe");
  fs::create_directory(dir / "folder.exe");
  writeAll(dir / "shared.exe", "MZ");
  fs::permissions(dir / "shared.exe", fs::perms::others_write, fs::perm_options::add);
  for (const char* name : {"link.exe", "folder.exe", "shared.exe", "missing.exe"}) {
    EXPECT_THROW(platform::InstallerFile(dir / name), platform::InstallerFileError) << name;
  }
  // Giving a file away with chown needs root, so other users run the test without this part.
  if (geteuid() == 0) {
    // Another user's file (root can hand it over).
    writeAll(dir / "theirs.exe", "MZ");
    ASSERT_EQ(chown((dir / "theirs.exe").c_str(), 65534, 65534), 0);
    EXPECT_THROW(platform::InstallerFile(dir / "theirs.exe"), platform::InstallerFileError);
  }
}

TEST(InstallerFile, TheCheckReadsTheHeldFileEvenWhenThePathIsSwapped) {
  // What is read is what was opened: replacing the file at the path afterwards changes nothing.
  TempFolder dir;
  writeAll(dir / "installer.exe", "MZ-original");
  const platform::InstallerFile held(dir / "installer.exe");
  // A rename changes only the name; the open file stays the same one. The write below then creates
  // a different file under the old name.
  fs::rename(dir / "installer.exe", dir / "moved.exe");
  writeAll(dir / "installer.exe", "MZ-swapped");
  EXPECT_EQ(held.readAll(100), "MZ-original");
}

TEST(PeSignatureLayout, ReadsTheDigestRangesAroundChecksumEntryAndTable) {
  if (unsignedInstaller().empty() || !fs::exists(unsignedInstaller())) GTEST_SKIP();
  TempFolder dir;
  devbank::DevCa ca("layout");
  signInstaller(ca, kPublisher, unsignedInstaller(), dir / "s.exe", dir.path());
  const std::string bytes = readAll(dir / "s.exe");
  const platform::PeSignatureLayout layout = platform::readPeSignatureLayout(bytes);
  const auto ranges = layout.digestRanges();
  // Two gaps split the image into three ranges: the 4-byte checksum and the 8-byte directory entry
  // locating the certificate table. Signing fills in both, so the digest has to leave them out.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].first, 0u);
  EXPECT_EQ(ranges[1].first, layout.checksumOffset + 4);
  EXPECT_EQ(ranges[2].first, layout.certificateEntryOffset + 8);
  // The second member is an end offset, not a length: the last range stops where the certificate
  // table begins.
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
  // Offset 0x3C holds the PE header's position, lowest byte first. FF FF FF 7F reads as
  // 0x7FFFFFFF, far past the 64 bytes present.
  dos[0x3C] = '\xFF';
  dos[0x3D] = '\xFF';
  dos[0x3E] = '\xFF';
  dos[0x3F] = '\x7F';
  EXPECT_THROW(platform::readPeSignatureLayout(dos), platform::PeFormatError);
  // A PE header whose optional header claims more bytes than the file has.
  std::string pe = dos;
  // The PE header now starts at 64, directly behind the DOS header, so parsing gets as far as the
  // optional header.
  pe[0x3C] = 64;
  pe[0x3D] = pe[0x3E] = pe[0x3F] = 0;
  pe += std::string("PE\0\0", 4) + std::string(20, '\0');
  pe[64 + 4 + 16] = '\xF0';  // SizeOfOptionalHeader = 240
  // The file ends at 64 + 4 + 20 + 10 = 98 bytes, while the claimed optional header would run from
  // 88 to 328.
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

  const HttpReply reply =
      BankClient(bank.port(), tmp / "bank").get("/api/ManageToken/UpdateInstaller");
  ASSERT_EQ(reply.status, 200);
  // The CA comes from the bank's own folder, so the download is verified against the certificate
  // that bank created.
  StorePtr store = storeTrusting(readAll(tmp / "bank" / "ca.pem"));
  const platform::SignatureVerdict verdict =
      verifyAuthenticode(reply.body, {devbank::defaultInstallerPublisher(), {}}, store.get());
  EXPECT_TRUE(verdict.trusted) << verdict.reason;
  EXPECT_EQ(verdict.signer, devbank::defaultInstallerPublisher());
  // It is the development installer, signed: the program's bytes come first.
  const std::string original = readAll(unsignedInstaller());
  // Only the 64-byte DOS header is compared, because signing rewrites the checksum and directory
  // entry further on.
  EXPECT_EQ(reply.body.substr(0, 64), original.substr(0, 64));
}

TEST(DevelopmentBankInstaller, AnOlderFolderWithoutSigningCertificateOffersNone) {
  TempFolder tmp;
  { DevbankProcess first(tmp / "bank"); }
  // The first bank has stopped at the end of its scope, leaving a complete folder. Without the
  // certificate and key it looks like one made before signing existed.
  fs::remove(tmp / "bank" / "codesign.pem");
  fs::remove(tmp / "bank" / "codesign.key");
  // Starting on the existing folder must not issue a replacement certificate; the bank reports
  // that it has none and answers the download with 404.
  DevbankProcess bank(tmp / "bank");
  EXPECT_NE(bank.errorOutput().find("no code-signing certificate"), std::string::npos)
      << bank.errorOutput();
  EXPECT_EQ(BankClient(bank.port(), tmp / "bank").get("/api/ManageToken/UpdateInstaller").status,
            404);
}

}  // namespace
}  // namespace quelmor::test
