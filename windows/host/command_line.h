#pragma once
// The process's command line as the engine's entry arguments.

#include <string>
#include <vector>

namespace quelmor::host {

// Strict UTF-16 to UTF-8: text with an unpaired surrogate becomes an empty text.
std::string utf8FromUtf16(const std::wstring& text);

// `commandLine` split by the platform's rules, the program path dropped, each element in UTF-8.
std::vector<std::string> entryArgumentsFrom(const wchar_t* commandLine);

// The same for this process.
std::vector<std::string> commandLineArguments();

}  // namespace quelmor::host
