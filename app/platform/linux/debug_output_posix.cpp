#include <iostream>

#include "platform/debug_output.h"
#include "platform/diagnostic_log.h"

namespace quelmor::platform {

void writeDebugLine(std::string_view line) {
  std::cerr << line << '\n' << std::flush;
  writeDiagnosticLine(line);
}

}  // namespace quelmor::platform
