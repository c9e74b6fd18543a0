#pragma once
// Loads the program's deployed assets (".env", "assets/info.txt", "assets/cert/cert.pem", images)
// by key from one asset directory. Text assets are cached per key for the life of the process,
// so every reader after the first gets the same text from memory; raw bytes are read afresh.

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quelmor {

class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AssetLoader {
 public:
  // The process-wide loader used by the services.
  static AssetLoader& instance();

  // The directory that holds the assets; keys are paths relative to it.
  void setRoot(std::filesystem::path root);
  std::filesystem::path root() const;

  // The asset's text, cached by key. Throws AssetError when the asset is missing or unreadable.
  std::string loadString(const std::string& key);

  // The asset's bytes, read from disk at every call. Throws AssetError like loadString.
  std::string loadBytes(const std::string& key) const;

  // Puts a text into the cache as if it had been loaded (tools and tests that hold the text).
  void preload(const std::string& key, std::string text);

  void clearCache();

 private:
  std::filesystem::path pathFor(const std::string& key) const;

  mutable std::mutex mutex_;
  std::filesystem::path root_;
  std::unordered_map<std::string, std::string> cache_;
};

// Reads a whole file as bytes; throws AssetError naming the file when it cannot.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace quelmor
