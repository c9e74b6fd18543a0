#pragma once
// The environment file ".env" deployed with the program: one "key=value" entry per line.
// Blank lines and lines starting with "#" are skipped, an optional "export " before the key is
// dropped, spaces around key and value are trimmed and one pair of matching quotes around the
// value is removed. Lines without "=" are ignored; a key given twice keeps its last value.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor {

class EnvFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using EnvTable = std::map<std::string, std::string>;

// The table of a file's text. Throws EnvFileError when the text is empty (or only blanks).
EnvTable parseEnvFile(std::string_view text);

// The process's loaded environment file, read once at start-up and kept for the process.
class DotEnv {
 public:
  // Loads the asset through the process's AssetLoader and parses it. Throws AssetError when the
  // file is missing or unreadable, EnvFileError when it is empty.
  static void load(const std::string& assetKey = ".env");
  static bool isLoaded();
  // The value of a key, or empty text when the key is absent. Requires load().
  static std::string get(const std::string& key);

  static void resetForTesting();
};

}  // namespace quelmor
