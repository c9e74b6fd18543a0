#pragma once
// Little-endian coding of fixed-size unsigned integers, the byte order of the record store's
// frames and values whatever the machine's own order.

#include <cstddef>
#include <cstdint>

namespace quelmor::base {

// Reads sizeof(T) bytes at p, least significant first. p must hold that many bytes.
template <typename T>
[[nodiscard]] constexpr T loadLittleEndian(const std::uint8_t* p) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

// Writes sizeof(T) bytes at p, least significant first.
template <typename T>
constexpr void storeLittleEndian(std::uint8_t* p, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace quelmor::base
