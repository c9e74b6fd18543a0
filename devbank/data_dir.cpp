/*
 * Fills the data folder with what is missing, then loads and checks its contents. prepareDataDir
 * drives this: it writes new files first and then reads them back from disk, so fresh and old
 * content pass the same checks before the strings reach the caller in BankFiles. File contents are
 * written through writeFileAtomic, which leaves a reader with either the old file or the complete
 * new one. writeEnvFile stands apart because it needs the bound port, which is known only after
 * the folder has been prepared.
 */
#include "data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/crypto_bytes.h"
#include "dev_pki.h"
#include "platform/file_io.h"
#include "protocol/config/asset_loader.h"
#include "protocol/services/shared_secrets.h"

namespace quelmor::devbank {

namespace fs = std::filesystem;

namespace {

// Mode 0600; kPublic adds read access for group and others, which gives 0644.
constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kPublic = kPrivate | fs::perms::group_read | fs::perms::others_read;

// The reason for a failed read is dropped; the caller gets a DataDirError that names the path.
std::string readRequired(const fs::path& path) {
  try {
    return readFileBytes(path);
  } catch (const std::exception&) {
    throw DataDirError("cannot read " + path.string());
  }
}

// An error during the lookup gives false instead of an exception.
bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// 248 is 4 * 62, so each character is reached by exactly four byte values: 0, 62, 124 and 186 all
// give 'A', and 247 gives '9' (247 % 62 = 61). Bytes from 248 up would favour the first eight
// letters. Rejected bytes leave gaps, so further rounds are drawn until the text is full.
std::string randomAlphanumeric(std::size_t count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // sizeof counts the terminating NUL, which must never be picked.
  constexpr std::size_t kSize = sizeof kAlphabet - 1;  // 62
  std::string out;
  while (out.size() < count) {
    for (std::uint8_t b : randomBytes(count)) {
      // Rejection sampling keeps every character equally likely.
      if (b < 248 && out.size() < count) out.push_back(kAlphabet[b % kSize]);
    }
  }
  return out;
}

// The code-signing pair is written first because prepareDataDir decides by the other three files:
// a stop before server.key exists leads to a whole new set on the next start, while a later stop
// leaves a partial set that it refuses.
void createPki(const DataDir& dir) {
  // Four random bytes become eight hex digits in the CA's name, which tell the CAs of different
  // folders apart.
  DevPki pki = createDevPki(toHexLower(randomBytes(4)));
  writeFileAtomic(dir.codeSigningKey(), pki.codeSigningPrivateKeyPem, kPrivate);
  writeFileAtomic(dir.codeSigningCertificate(), pki.codeSigningCertificatePem, kPublic);
  writeFileAtomic(dir.serverKey(), pki.serverPrivateKeyPem, kPrivate);
  writeFileAtomic(dir.serverCertificate(), pki.serverCertificatePem, kPublic);
  writeFileAtomic(dir.caCertificate(), pki.caCertificatePem, kPublic);
}

}  // namespace

// The temporary file lies in the target's own folder, so the rename stays within one file system
// and replaces the target in a single step. A failure before the rename leaves the old file
// untouched.
void writeFileAtomic(const fs::path& path, const std::string& data, fs::perms perms) {
  try {
    platform::createPrivateFolders(path.parent_path());
  } catch (const platform::FileError& e) {
    throw DataDirError(e.what());
  }
  // The process id separates processes, the counter separates calls and threads within one, and
  // the random part avoids a leftover from an earlier process with the same id.
  static std::atomic<unsigned> counter{0};
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               toHexLower(randomBytes(4));
  const auto mode = static_cast<mode_t>(perms & fs::perms::mask);
  // O_EXCL makes a name clash an error instead of a reuse, and O_CLOEXEC keeps the descriptor out
  // of started programs.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0)
    throw DataDirError("cannot create " + temporary.string() + ": " + std::strerror(errno));
  ::fchmod(fd, mode);  // the umask may have taken bits that a public file needs
  // write may take only part of the data, so done marks where the next call continues. An
  // interrupted call is repeated, and a result of zero counts as failure so the loop cannot spin.
  // Empty data skips the loop and makes an empty file.
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on
  // incomplete content.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even when ok is already false.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved before unlink, which can change errno.
    int error = errno;
    ::unlink(temporary.c_str());
    throw DataDirError("cannot write " + path.string() + ": " + std::strerror(error));
  }
  // The rename is an entry in the folder, so the folder is flushed too. The new content is already
  // in place if this throws.
  try {
    platform::flushFolder(path.parent_path());
  } catch (const platform::FileError& e) {
    throw DataDirError(e.what());
  }
}

// A new token is 32 random bytes as 64 hex digits plus a newline, which is stripped again on
// reading. A hand-made token needs at least 32 characters after its trailing line ends are
// removed; a shorter one is reported, not replaced.
std::string loadOrCreateControlToken(const DataDir& dir) {
  if (!fileExists(dir.controlTokenFile())) {
    writeFileAtomic(dir.controlTokenFile(), toHexLower(randomBytes(32)) + "\n", kPrivate);
  }
  std::string token = readRequired(dir.controlTokenFile());
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  if (token.size() < 32) {
    throw DataDirError(dir.controlTokenFile().string() +
                       " holds no usable control token (remove it to make a new one)");
  }
  return token;
}

// The lengths must keep satisfying checkSecretsText: 128 against a minimum of 117, 32 against
// exactly 32, and 16 against a minimum of 8. With four separators the text has 224 + 12 = 236
// bytes.
std::string makeSecretsText() {
  return randomAlphanumeric(128) + "---" + randomAlphanumeric(32) + "---" + randomAlphanumeric(32) +
         "---" + randomAlphanumeric(16) + "---" + randomAlphanumeric(16);
}

void checkSecretsText(const std::string& text, const std::string& where) {
  SharedSecrets secrets = SharedSecrets::fromText(text);
  auto bad = [&](const std::string& why) {
    throw DataDirError(where + " is not a usable shared-secrets asset: " + why);
  };
  // bad throws, so the section lookups below run only when sections 0 to 4 exist. Sections 1 and 4
  // need only be present; their lengths are not checked.
  if (secrets.count() < 5) bad("it has fewer than 5 sections separated by ---");
  if (secrets.section(SharedSecrets::kGeneratorSecret).size() < 117) {
    bad("the generator secret (section 0) is shorter than 117 bytes");
  }
  if (secrets.section(SharedSecrets::kPayloadKey).size() != 32) {
    bad("the payload key (section 2) is not exactly 32 bytes");
  }
  if (secrets.section(SharedSecrets::kNonceSeed).size() < 8) {
    bad("the nonce seed (section 3) is shorter than 8 bytes");
  }
}

BankFiles prepareDataDir(const DataDir& dir) {
  std::error_code ec;
  fs::create_directories(dir.root, ec);
  if (ec || !fs::is_directory(dir.root)) {
    throw DataDirError("cannot use " + dir.root.string() + " as the data folder");
  }

  BankFiles files;
  const bool haveCa = fileExists(dir.caCertificate());
  const bool haveServer = fileExists(dir.serverCertificate());
  const bool haveKey = fileExists(dir.serverKey());
  // Only these three files decide whether a new PKI is made. The code-signing pair is left out so
  // that a folder without one stays usable, and createPki overwrites any such pair together with
  // the rest.
  if (!haveCa && !haveServer && !haveKey) {
    createPki(dir);
    files.createdPki = true;
  } else if (!(haveCa && haveServer && haveKey)) {
    // The CA key is not kept, so a lost half cannot be issued again.
    std::string missing;
    for (const fs::path& p : {dir.caCertificate(), dir.serverCertificate(), dir.serverKey()}) {
      if (!fileExists(p)) missing += (missing.empty() ? "" : ", ") + p.string();
    }
    throw DataDirError("incomplete certificates: " + missing +
                       " missing; ca.pem, server.pem and server.key belong together, remove all "
                       "three to make new ones (the new CA must then be trusted again)");
  }
  if (!fileExists(dir.secretsFile())) {
    writeFileAtomic(dir.secretsFile(), makeSecretsText(), kPrivate);
    files.createdSecrets = true;
  }

  files.caCertificatePem = readRequired(dir.caCertificate());
  files.serverCertificatePem = readRequired(dir.serverCertificate());
  files.serverKeyPem = readRequired(dir.serverKey());
  files.secretsText = readRequired(dir.secretsFile());

  // parse returns nothing, so each lambda stores its result in a variable of the enclosing
  // function. Only PkiError is translated here, to add the path.
  auto check = [](const fs::path& path, auto&& parse) {
    try {
      parse();
    } catch (const PkiError& e) {
      throw DataDirError(path.string() + " is unreadable: " + e.what());
    }
  };
  check(dir.caCertificate(), [&] { parseCertificatePem(files.caCertificatePem); });
  // The deleter is a function pointer, so it has to be supplied even while the pointer is still
  // empty.
  X509Ptr server(nullptr, &X509_free);
  check(dir.serverCertificate(), [&] { server = parseCertificatePem(files.serverCertificatePem); });
  KeyPtr key(nullptr, &EVP_PKEY_free);
  check(dir.serverKey(), [&] { key = parsePrivateKeyPem(files.serverKeyPem); });
  // Two files can each parse well and still come from different sets; this compares the
  // certificate's public key with the private key.
  if (X509_check_private_key(server.get(), key.get()) != 1) {
    throw DataDirError(dir.serverKey().string() + " does not belong to " +
                       dir.serverCertificate().string());
  }
  checkSecretsText(files.secretsText, dir.secretsFile().string());
  files.controlToken = loadOrCreateControlToken(dir);

  const bool haveSigningCert = fileExists(dir.codeSigningCertificate());
  const bool haveSigningKey = fileExists(dir.codeSigningKey());
  // True when exactly one of the two exists. With both missing the strings stay empty, which
  // prepareSignedInstaller takes as having no certificate.
  if (haveSigningCert != haveSigningKey) {
    throw DataDirError("incomplete code-signing files: " + dir.codeSigningCertificate().string() +
                       " and " + dir.codeSigningKey().string() +
                       " belong together; remove ca.pem, server.pem and server.key too to make "
                       "new ones");
  }
  if (haveSigningCert) {
    files.codeSigningCertificatePem = readRequired(dir.codeSigningCertificate());
    files.codeSigningKeyPem = readRequired(dir.codeSigningKey());
    X509Ptr signing(nullptr, &X509_free);
    check(dir.codeSigningCertificate(),
          [&] { signing = parseCertificatePem(files.codeSigningCertificatePem); });
    KeyPtr signingKey(nullptr, &EVP_PKEY_free);
    check(dir.codeSigningKey(), [&] { signingKey = parsePrivateKeyPem(files.codeSigningKeyPem); });
    if (X509_check_private_key(signing.get(), signingKey.get()) != 1) {
      throw DataDirError(dir.codeSigningKey().string() + " does not belong to " +
                         dir.codeSigningCertificate().string());
    }
  }

  // The pinned certificate asset is always the CA of this folder.
  writeFileAtomic(dir.pinnedCertificate(), files.caCertificatePem, kPublic);
  return files;
}

void writeEnvFile(const DataDir& dir, int port) {
  const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/";
  writeFileAtomic(dir.envFile(),
                  "prod_base_url=" + base + "\nssp_url=" + base + "ssp/\nIB_url=" + base + "ib/\n",
                  kPublic);
}

}  // namespace quelmor::devbank
