#include "temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quelmor::test {

TempFolder::TempFolder() {
  // mkdtemp makes the folder at once, private to us, under a name nobody else can take.
  std::string pattern = (std::filesystem::temp_directory_path() / "quelmor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quelmor::test
