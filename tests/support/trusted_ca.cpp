#include "trusted_ca.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>

#include "signing_fixtures.h"  // readAll

namespace quelmor::test {

namespace fs = std::filesystem;

namespace {

// Where Debian's OpenSSL keeps its default file and folder (/usr/lib/ssl/cert.pem and
// /usr/lib/ssl/certs link here) and the first folder Qt reads its system certificates from.
constexpr const char* kSystemCertificates = "/etc/ssl/certs";
constexpr const char* kBundleName = "ca-certificates.crt";

bool inPrivateNamespace = false;
// The CAs trusted now (their PEM text), in the order they were added, and the folder mounted over
// the system's, if any. A list, so that each TrustedCa can find its own entry again.
std::list<std::string> trustedPems;
fs::path mountedFolder;

bool writeProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// The name OpenSSL's folder lookup (and `openssl rehash`) looks a CA up by, without the suffix.
std::string subjectHashName(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!certificate) throw std::runtime_error("not a PEM certificate");
  char name[16];
  std::snprintf(name, sizeof name, "%08lx", X509_subject_name_hash(certificate));
  X509_free(certificate);
  return name;
}

// A copy of the system's certificate folder (its links stay links, the bundle becomes a file of
// its own) with each trusted CA added as a file, linked under its hash name and appended to the
// bundle.
fs::path buildFolder() {
  std::string pattern = (fs::temp_directory_path() / "quelmor-trust-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the CA copy");
  const fs::path folder = pattern;
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  for (const fs::directory_entry& entry : fs::directory_iterator(kSystemCertificates)) {
    const fs::path target = folder / entry.path().filename();
    if (entry.path().filename() == kBundleName) {
      fs::copy_file(entry.path(), target);  // follows a link: appending must not reach the system
    } else if (entry.is_symlink()) {
      fs::create_symlink(fs::read_symlink(entry.path()), target);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), target);
    }
  }
  std::ofstream bundle(folder / kBundleName, std::ios::binary | std::ios::app);
  int index = 0;
  for (const std::string& pem : trustedPems) {
    const std::string file = "quelmor-test-ca-" + std::to_string(index++) + ".pem";
    std::ofstream(folder / file, std::ios::binary) << pem;
    const std::string hash = subjectHashName(pem);
    int suffix = 0;
    while (fs::exists(fs::symlink_status(folder / (hash + "." + std::to_string(suffix))))) ++suffix;
    fs::create_symlink(file, folder / (hash + "." + std::to_string(suffix)));
    bundle << '\n' << pem;
  }
  if (!bundle.flush()) throw std::runtime_error("cannot write the CA bundle");
  return folder;
}

// Mounts a fresh copy with the CAs trusted now over the system's folder (none when no CA is).
void remount() {
  if (!mountedFolder.empty()) {
    if (::umount2(kSystemCertificates, MNT_DETACH) != 0) {
      throw std::runtime_error(std::string("cannot unmount the CA copy: ") + std::strerror(errno));
    }
    fs::remove_all(mountedFolder);
    mountedFolder.clear();
  }
  if (trustedPems.empty()) return;
  const fs::path folder = buildFolder();
  if (::mount(folder.c_str(), kSystemCertificates, nullptr, MS_BIND, nullptr) != 0) {
    const int error = errno;
    fs::remove_all(folder);
    throw std::runtime_error(std::string("cannot mount the CA copy over ") + kSystemCertificates +
                             ": " + std::strerror(error));
  }
  mountedFolder = folder;
}

}  // namespace

bool enterPrivateTrustNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  bool unshared = uid == 0 && ::unshare(CLONE_NEWNS) == 0;
  if (!unshared) {
    // Not root (or root without the right to a mount namespace, as in some containers): a user
    // namespace gives this process the right to mount inside it, as the same user.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      std::fprintf(stderr, "cannot enter a private mount namespace to trust a test CA in: %s\n",
                   std::strerror(errno));
      return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      std::fprintf(stderr, "cannot map this user into its user namespace: %s\n",
                   std::strerror(errno));
      return false;
    }
  }
  // Mounts made here must not propagate to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "cannot make the mounts private: %s\n", std::strerror(errno));
    return false;
  }
  inPrivateNamespace = true;
  return true;
}

TrustedCa::TrustedCa(const fs::path& dataDir) {
  if (!inPrivateNamespace) {
    throw std::runtime_error(
        "TrustedCa needs the private mount namespace: register the suite with TRUSTS_CA");
  }
  trustedPems.push_back(readAll(dataDir / "ca.pem"));
  entry_ = std::prev(trustedPems.end());
  try {
    remount();
  } catch (...) {
    trustedPems.erase(entry_);
    throw;
  }
}

TrustedCa::~TrustedCa() {
  trustedPems.erase(entry_);
  try {
    remount();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "warning: %s\n", error.what());
  }
}

}  // namespace quelmor::test
