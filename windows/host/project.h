#pragma once
// What the host hands to the engine: the folders and files below the project folder ("data",
// beside the executable) and the entry arguments.

#include <string>
#include <vector>

#include "platform/engine/quelmor_engine.h"

namespace quelmor::host {

class Project {
 public:
  explicit Project(const std::wstring& folder);

  // The assets folder: the project folder followed by the engine's fixed assets folder name.
  static constexpr const char* kAssetsFolderName = "resources";

  const std::string& assetsPath() const { return assetsPath_; }
  const std::string& icuDataPath() const { return icuDataPath_; }
  const std::string& applicationLibraryPath() const { return applicationLibraryPath_; }
  const std::vector<std::string>& entryArguments() const { return entryArguments_; }
  void setEntryArguments(std::vector<std::string> arguments);

  // A view of this project for the engine; valid while this object lives and is unchanged.
  QuelmorProject forEngine() const;

 private:
  std::string assetsPath_;
  std::string icuDataPath_;
  std::string applicationLibraryPath_;
  std::vector<std::string> entryArguments_;
  mutable std::vector<const char*> argumentPointers_;  // into entryArguments_, made by forEngine
};

}  // namespace quelmor::host
