#pragma once
// The process's command line as the engine's entry arguments.

#include <string>
#include <vector>

namespace quelmor::host {

// Strict UTF-16 to UTF-8: text with an unpaired surrogate becomes an empty text.
std::string Utf8FromUtf16(const std::wstring& text);

// `command_line` split by the platform's rules, the program path dropped, each element in UTF-8.
std::vector<std::string> EntryArgumentsFrom(const wchar_t* command_line);

// The same for this process.
std::vector<std::string> GetCommandLineArguments();

}  // namespace quelmor::host
