#pragma once
// Conversions between the program's UTF-8 text and Windows' UTF-16, and the system's text for an
// error code.

#include <string>
#include <string_view>

namespace quelmor::platform::win {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// "The system cannot find the file specified. (error 2)"
std::string errorText(unsigned long code);

}  // namespace quelmor::platform::win
