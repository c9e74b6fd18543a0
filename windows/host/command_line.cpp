#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

namespace quelmor::host {

std::string utf8FromUtf16(const std::wstring& text) {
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

std::vector<std::string> entryArgumentsFrom(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(commandLine, &count);
  if (!split) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromUtf16(split[i]));
  LocalFree(split);
  return arguments;
}

std::vector<std::string> commandLineArguments() { return entryArgumentsFrom(GetCommandLineW()); }

}  // namespace quelmor::host
