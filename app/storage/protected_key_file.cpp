#include "storage/protected_key_file.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/secret_json.h"
#include "platform/debug_output.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "storage/kept_aside.h"

namespace quelmor::storage {

namespace {

bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

ProtectedKeyFile::ProtectedKeyFile(std::filesystem::path file,
                                   std::shared_ptr<platform::DataProtection> protection,
                                   DebugSink debug, int writeAttempts)
    : file_(std::move(file)),
      protection_(std::move(protection)),
      debug_(debug ? std::move(debug)
                   : DebugSink([](const std::string& line) { platform::writeDebugLine(line); })),
      writeAttempts_(writeAttempts < 1 ? 1 : writeAttempts) {}

void ProtectedKeyFile::putAsideAndFail(const std::string& logLine, const std::string& reason) {
  // The developer line keeps its fixed text and says where the file really went: it is renamed,
  // not deleted, so that a later fix can still unprotect it and bring the enrolment back.
  std::filesystem::path keptAs;
  try {
    keptAs = keepAside(file_, kUnreadableSuffix);
  } catch (const std::exception& e) {
    debug_(logLine + " Delete corrupt file: " + platform::pathText(file_) +
           " (not deleted: it could not be moved aside either, " + e.what() + ")");
    throw KeyFileReadError("The protected key file " + platform::pathText(file_) +
                           " cannot be read (" + reason +
                           ") and could not be moved aside: " + e.what());
  }
  debug_(logLine + " Delete corrupt file: " + platform::pathText(file_) +
         " (not deleted: moved aside to " + platform::pathText(keptAs) + ")");
  throw CorruptKeyFileError(reason, file_, keptAs);
}

ProtectedKeyFile::Table ProtectedKeyFile::load() {
  if (!fileExists(file_)) return {};
  std::string blob;
  try {
    blob = platform::readWholeFile(file_);
  } catch (const platform::FileError& e) {
    // Only a file that vanished in between reads as an empty table. Any other failure (a file
    // another program holds open, say) must not make the caller write a new key over it.
    if (fileExists(file_)) throw KeyFileReadError(e.what());
    debug_(std::string("Reading file has been deleted by another process. ") + e.what());
    return {};
  }

  // Only a blob that was read and refused is put aside. DataProtectionUnavailable (the key
  // source is out of reach for now) passes through untouched: the file stays for the next start.
  SecureBuffer plain;
  try {
    plain = SecureBuffer(protection_->unprotect(blob));
  } catch (const platform::DataProtectionError& e) {
    putAsideAndFail(std::string("Failed to decrypt data: ") + e.what(), e.what());
  } catch (const platform::DataProtectionUnavailable& e) {
    if (e.cause() == platform::DataProtectionUnavailable::Cause::notThisAccount) {
      throw KeyFileOfAnotherAccountError(e.what(), file_);
    }
    throw;
  }
  try {
    return readKeyFileText(plain.view());
  } catch (const KeyFileTextError& e) {
    putAsideAndFail(e.logLine(), e.what());
  }
}

std::optional<std::string> ProtectedKeyFile::read(const std::string& name) {
  for (auto& [entry, text] : load()) {
    if (entry == name) return std::string(text.view());  // the caller's copy; the table's is wiped
  }
  return std::nullopt;
}

void ProtectedKeyFile::write(const std::string& name, const std::string& text) {
  Table table = load();
  bool replaced = false;
  for (auto& [entry, value] : table) {
    if (entry == name) {
      value = SecureBuffer::copyOf(text);
      replaced = true;
    }
  }
  if (!replaced) table.emplace_back(name, SecureBuffer::copyOf(text));

  WipedJson document = WipedJson::object();
  for (auto& [entry, value] : table) {
    document[WipedJson::string_t(entry.data(), entry.size())] =
        WipedJson::string_t(value.view().data(), value.size());
  }
  std::string blob = protection_->protect(dumpSecret(document).view());

  for (int attempt = 1;; ++attempt) {
    try {
      platform::createPrivateFolders(file_.parent_path());
      platform::writeWholeFile(file_, blob);
      return;
    } catch (const platform::FileError& e) {
      debug_(std::string("Reading file has been deleted by another process. ") + e.what());
      if (attempt >= writeAttempts_) {
        throw KeyFileWriteError("Could not write the protected key file after " +
                                std::to_string(attempt) + " attempts: " + e.what());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }
  }
}

std::unique_ptr<SecureKeyStore> platformSecureKeyStore() {
  // A small store that finds its folder on first use, so that making it never fails.
  class LazyKeyStore : public SecureKeyStore {
   public:
    std::optional<std::string> read(const std::string& name) override { return file().read(name); }
    void write(const std::string& name, const std::string& text) override {
      file().write(name, text);
    }

   private:
    ProtectedKeyFile& file() {
      if (!file_) {
        auto folder = platform::platformAppSupportFolderProvider()->appSupportFolder();
        file_ = std::make_unique<ProtectedKeyFile>(folder / ProtectedKeyFile::kFileName,
                                                   platform::platformDataProtection());
      }
      return *file_;
    }
    std::unique_ptr<ProtectedKeyFile> file_;
  };
  return std::make_unique<LazyKeyStore>();
}

}  // namespace quelmor::storage
