#pragma once
// Turns a company or product name into a folder name that Windows accepts.

#include <string>

namespace quelmor::platform {

// Replaces < > : " / \ | ? * with "_", removes trailing blanks and dots and cuts the result to 255
// UTF-16 code units.
std::u16string sanitizeFolderName(std::u16string name);

}  // namespace quelmor::platform
