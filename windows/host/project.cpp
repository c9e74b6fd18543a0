#include "project.h"

#include "command_line.h"

namespace quelmor::host {

Project::Project(const std::wstring& folder) {
  const std::string base = Utf8FromUtf16(folder);
  assets_path_ = base + "\\" + kAssetsFolderName;
  icu_data_path_ = base + "\\icudtl.dat";
  application_library_path_ = base + "\\app.so";
}

void Project::setEntryArguments(std::vector<std::string> arguments) {
  entry_arguments_ = std::move(arguments);
}

QuelmorProject Project::forEngine() const {
  argument_pointers_.clear();
  for (const std::string& argument : entry_arguments_)
    argument_pointers_.push_back(argument.c_str());
  QuelmorProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = assets_path_.c_str();
  project.icu_data_path = icu_data_path_.c_str();
  project.application_library_path = application_library_path_.c_str();
  project.argument_count = static_cast<int>(argument_pointers_.size());
  project.arguments = argument_pointers_.empty() ? nullptr : argument_pointers_.data();
  return project;
}

}  // namespace quelmor::host
