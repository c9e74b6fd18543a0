#include <windows.h>

#include "platform/debug_output.h"
#include "platform/diagnostic_log.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

void writeDebugLine(std::string_view line) {
  std::wstring text = win::toWide(line);
  text += L"\n";
  OutputDebugStringW(text.c_str());
  writeDiagnosticLine(line);
}

}  // namespace quelmor::platform
