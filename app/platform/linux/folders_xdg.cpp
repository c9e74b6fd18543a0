// Folders after the XDG conventions: the documents directory that xdg-user-dirs records in
// $XDG_CONFIG_HOME/user-dirs.dirs (else ~/Documents), and $XDG_DATA_HOME (else ~/.local/share)
// with a "quelmor" folder for the application's own data.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/diagnostic_log.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/linux/xdg_dirs.h"

namespace quelmor::platform {

namespace {

// Works out where the user's documents, the application's data and its logs belong, from
// environment variables with fallbacks under the home directory. An XDG base variable counts only
// when it holds an absolute path; unset, empty and relative values all lead to the fallback. The
// documents lookup needs the home directory from the start, the data and log lookups only when
// they fall back, and each throws FolderError when it needs a home and finds none. Nothing is
// cached, so every call reads the environment again.
std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path homeDirectory() {
  std::string home = envOrEmpty("HOME");
  // An empty HOME counts as unset, so the password database is asked next; an empty result tells
  // the caller that neither gave a home.
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path in quotes.
std::optional<std::filesystem::path> documentsFromUserDirs(const std::filesystem::path& file,
                                                           const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<std::filesystem::path> found;
  while (std::getline(in, line)) {
    // A later valid entry replaces an earlier one, while a line that does not parse leaves the
    // earlier result alone. A file that cannot be opened yields no lines and so no result.
    if (auto value = parseUserDirsLine(line, "XDG_DOCUMENTS_DIR", home.string())) found = *value;
  }
  return found;
}

class XdgDocumentsFolder : public DocumentsFolderProvider {
 public:
  std::filesystem::path documentsFolder() const override {
    std::filesystem::path home = homeDirectory();
    if (home.empty()) throw FolderError(kDocumentsFolderError);
    std::filesystem::path config = envOrEmpty("XDG_CONFIG_HOME");
    if (config.empty() || config.is_relative()) config = home / ".config";
    if (auto documents = documentsFromUserDirs(config / "user-dirs.dirs", home)) return *documents;
    return home / "Documents";
  }
};

class XdgDataFolder : public AppSupportFolderProvider {
 public:
  std::filesystem::path appSupportFolder() const override {
    std::filesystem::path data = envOrEmpty("XDG_DATA_HOME");
    if (data.empty() || data.is_relative()) {
      std::filesystem::path home = homeDirectory();
      if (home.empty()) throw FolderError("Unable to get application support directory");
      data = home / ".local" / "share";
    }
    std::filesystem::path folder = data / "quelmor";
    try {
      createPrivateFolders(folder);
      restrictToOwner(folder);  // it holds the key file and the master key: the owner's only
    } catch (const FileError& e) {
      throw FolderError(std::string("Unable to create application support directory: ") + e.what());
    }
    return folder;
  }
};

}  // namespace

std::filesystem::path diagnosticLogFolder() {
  std::filesystem::path state = envOrEmpty("XDG_STATE_HOME");
  if (state.empty() || state.is_relative()) {
    std::filesystem::path home = homeDirectory();
    if (home.empty()) throw FolderError("Unable to get the local state directory");
    state = home / ".local" / "state";
  }
  // Only the path is put together here; the folder is not created.
  return state / "quelmor" / "logs";
}

std::optional<std::string> parseUserDirsLine(const std::string& line, const std::string& name,
                                             const std::string& home) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, name.size(), name) != 0)
    return std::nullopt;
  // The name was matched as a prefix only, so the very next character must be "=": a longer name
  // that begins the same way is turned away, and so is a space before the sign.
  std::size_t equals = start + name.size();
  if (equals >= line.size() || line[equals] != '=') return std::nullopt;
  std::string value = line.substr(equals + 1);
  // getline keeps the "\r" of a CRLF line, which would otherwise hide the closing quote from the
  // next check.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
    value.pop_back();
  }
  // The length check keeps a single quote character from counting as both the opening and the
  // closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  // The file's own rules: a path is either absolute or starts with $HOME; "\" escapes a character.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped.push_back(value[i]);
  }
  if (unescaped.rfind("$HOME", 0) == 0) {
    // 5 is the length of "$HOME". With home "/home/u", "$HOME/Docs" gives "/home/u/Docs" and
    // "$HOME" alone gives "/home/u", but "$HOMEwork" leaves "work" and is refused.
    std::string rest = unescaped.substr(5);
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return home + rest;
  }
  if (unescaped.empty() || unescaped.front() != '/') return std::nullopt;
  return unescaped;
}

std::unique_ptr<DocumentsFolderProvider> platformDocumentsFolderProvider() {
  return std::make_unique<XdgDocumentsFolder>();
}

std::unique_ptr<AppSupportFolderProvider> platformAppSupportFolderProvider() {
  return std::make_unique<XdgDataFolder>();
}

}  // namespace quelmor::platform
