#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

namespace quelmor::host {

std::string Utf8FromUtf16(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0,
                                   nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(), length,
                          nullptr, nullptr) != length) {
    return {};
  }
  return utf8;
}

std::vector<std::string> EntryArgumentsFrom(const wchar_t* command_line) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(command_line, &count);
  if (!split) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromUtf16(split[i]));
  LocalFree(split);
  return arguments;
}

std::vector<std::string> GetCommandLineArguments() { return EntryArgumentsFrom(GetCommandLineW()); }

}  // namespace quelmor::host
