#pragma once
// Diagnostic lines for developers: the debugger output on Windows, standard error on Linux.
// Nothing written here reaches the customer.

#include <string_view>

namespace quelmor::platform {

void writeDebugLine(std::string_view line);

}  // namespace quelmor::platform
