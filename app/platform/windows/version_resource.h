#pragma once
// An executable's version resource, read once, and its string fields in the first language and
// code page the resource lists (US English / Unicode when it lists none).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelmor::platform::win {

class VersionResource {
 public:
  // The resource of `executable`, or nothing when it has none or it cannot be read; `why` then
  // receives the reason.
  static std::optional<VersionResource> read(const std::filesystem::path& executable,
                                             std::string* why = nullptr);

  // The text of a string field such as L"ProductVersion" (up to its terminating zero), or
  // nothing when the field is missing or has no length.
  std::optional<std::wstring> field(const wchar_t* name) const;

 private:
  VersionResource() = default;

  std::vector<unsigned char> data_;
  std::uint16_t language_ = 0x0409;
  std::uint16_t codePage_ = 0x04B0;
};

}  // namespace quelmor::platform::win
