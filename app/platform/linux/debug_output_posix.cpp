#include <iostream>

#include "platform/debug_output.h"

namespace quelmor::platform {

void writeDebugLine(std::string_view line) { std::cerr << line << '\n' << std::flush; }

}  // namespace quelmor::platform
