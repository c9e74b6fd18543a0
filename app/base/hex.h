#pragma once
// Lower-case hexadecimal, the one encoding of bytes as hex in the program and its tools. Header
// only and free of OpenSSL, so the Windows builds without it (and the host's test engine, which
// links nothing of the application) share it as well.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmor {

// Two lower-case digits per byte, the most significant nibble first.
inline std::string toHexLower(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

// Any contiguous container of bytes or chars (std::string, std::vector, std::array).
template <typename Container>
std::string toHexLower(const Container& c) {
  return toHexLower(reinterpret_cast<const std::uint8_t*>(c.data()), c.size());
}

// The bytes of an even number of hexadecimal digits in either case; nothing for any other text.
[[nodiscard]] inline std::optional<std::vector<std::uint8_t>> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace quelmor
