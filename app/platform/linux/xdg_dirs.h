#pragma once
// Reading the xdg-user-dirs file (exposed for tests).

#include <optional>
#include <string>

namespace quelmor::platform {

// The path of one NAME="..." line of user-dirs.dirs, with $HOME replaced by home; nothing when
// the line is about another name or is not a valid entry.
std::optional<std::string> parseUserDirsLine(const std::string& line, const std::string& name,
                                             const std::string& home);

}  // namespace quelmor::platform
