#pragma once
// Where the program keeps its files: the user's documents folder (the record store) and the
// per-user application-support folder (the protected key file).

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace quelmor::platform {

// The folder could not be determined or created.
class FolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DocumentsFolderProvider {
 public:
  virtual ~DocumentsFolderProvider() = default;
  // The documents folder itself. Throws FolderError "Unable to get application documents
  // directory" when the platform cannot say where it is.
  virtual std::filesystem::path documentsFolder() const = 0;
};

class AppSupportFolderProvider {
 public:
  virtual ~AppSupportFolderProvider() = default;
  // The per-user application-support folder, created with its parents when missing.
  virtual std::filesystem::path appSupportFolder() const = 0;
};

// The current platform's folders: the Documents and roaming application-data known folders on
// Windows, the XDG documents and data directories on Linux.
std::unique_ptr<DocumentsFolderProvider> platformDocumentsFolderProvider();
std::unique_ptr<AppSupportFolderProvider> platformAppSupportFolderProvider();

inline constexpr const char* kDocumentsFolderError =
    "Unable to get application documents directory";

}  // namespace quelmor::platform
