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

  const std::string& assetsPath() const { return assets_path_; }
  const std::string& icuDataPath() const { return icu_data_path_; }
  const std::string& applicationLibraryPath() const { return application_library_path_; }
  const std::vector<std::string>& entryArguments() const { return entry_arguments_; }
  void setEntryArguments(std::vector<std::string> arguments);

  // A view of this project for the engine; valid while this object is unchanged.
  QuelmorProject forEngine() const;

 private:
  std::string assets_path_;
  std::string icu_data_path_;
  std::string application_library_path_;
  std::vector<std::string> entry_arguments_;
  std::vector<const char*> argument_pointers_;
};

}  // namespace quelmor::host
