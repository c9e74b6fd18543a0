/*
 * Derives the engine's paths in UTF-8 from the project folder, and lends them to the engine as a C
 * struct that points into this object's own strings.
 */
#include "project.h"

#include "command_line.h"

namespace quelmor::host {

Project::Project(const std::wstring& folder) {
  const std::string base = utf8FromUtf16(folder);
  assetsPath_ = base + "\\" + kAssetsFolderName;
  icuDataPath_ = base + "\\icudtl.dat";
  applicationLibraryPath_ = base + "\\app.so";
}

void Project::setEntryArguments(std::vector<std::string> arguments) {
  entryArguments_ = std::move(arguments);
}

QuelmorProject Project::forEngine() const {
  // Rebuilt on each call, so a struct from an earlier call must not be used for its arguments
  // after the next one.
  argumentPointers_.clear();
  for (const std::string& argument : entryArguments_) argumentPointers_.push_back(argument.c_str());
  QuelmorProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = assetsPath_.c_str();
  project.icu_data_path = icuDataPath_.c_str();
  project.application_library_path = applicationLibraryPath_.c_str();
  project.argument_count = static_cast<int>(argumentPointers_.size());
  project.arguments = argumentPointers_.empty() ? nullptr : argumentPointers_.data();
  return project;
}

}  // namespace quelmor::host
